[location]
name: Maple Ford
type: town
area: Ferrow Downs
tier: 2
ppl:  120
note: -
pos:  1200,-3400
[location]
name: maple ford
type: town
area: Ferrow Downs
tier: 4
ppl:  120
note: -
pos:  -1200,3400
