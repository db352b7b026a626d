; invented test places

[location]
name: Wendle Cross
type: town
area: Ferrow Downs
tier: 0
ppl:  120
note: -
pos:  -23000,41500

[location]
name: Oskry
type: town
area: Ferrow Downs
tier: 3
ppl:  120
note: -
pos:  105,-77
[location]
name: Tollen Reach
type: town
area: Ferrow Downs
tier: 1
ppl:  120
note: -
pos:  0,0
