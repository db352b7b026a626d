[location]
name: Café Brûlée
type: town
area: Ferrow Downs
tier: 2
ppl:  120
note: -
pos:  -9,9
[location]
name: KÃ¼stenweg
type: -
area: -
tier: 1
ppl: -
note: -
pos:  7,8
