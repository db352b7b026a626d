[location]
name: Before Eof
type: town
area: Ferrow Downs
tier: 0
ppl:  120
note: -
pos:  10,10
[location]
name: Never Read
type: town
area: Ferrow Downs
tier: 0
ppl:  120
note: -
pos:  20,20
