[location]
name: Brokenstone
type: town
area: Ferrow Downs
tier: two
ppl:  120
note: -
pos:  1,2
[location]
name: After
type: town
area: Ferrow Downs
tier: 1
ppl:  120
note: -
pos:  1,1
