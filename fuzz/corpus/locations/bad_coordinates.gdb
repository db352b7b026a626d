[location]
name: No Comma
type: town
area: Ferrow Downs
tier: 1
ppl:  120
note: -
pos:  12
[location]
name: Trailing Space
type: town
area: Ferrow Downs
tier: 1
ppl:  120
note: -
pos:  5,6 
[location]
name: Overflow
type: town
area: Ferrow Downs
tier: 1
ppl:  120
note: -
pos:  2147483648,0
