[location]
name: Hexham Gate
type: town
area: Ferrow Downs
tier: $1F
ppl:  120
note: -
pos:  0x7FFFFFFF,-2147483648
[location]
name: Signpost
type: town
area: Ferrow Downs
tier: +4
ppl:  120
note: -
pos:    -5,xFFFFFFFF
[location]
name: Zeroes
type: town
area: Ferrow Downs
tier: 007
ppl:  120
note: -
pos:  0X0,+0
