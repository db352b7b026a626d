[location]
name: Whole
type: town
area: Ferrow Downs
tier: 0
ppl:  120
note: -
pos:  1,1
[location]
name: Half
type: -
area: -
tier: 2