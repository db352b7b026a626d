; Sample world database: invented places of an invented island.
; Each entry: name, type, area, tier (0 = most important), people, note, world X,Y.

[location]
name: Harrowmere
type: city
area: South-East Capes
tier: 0
ppl:  5678
note: Seat of the island council, built round a tidal lake.
pos:  105682,-69901

[location]
name: Kestrelholm
type: city
area: South-West Fens
tier: 0
ppl:  4294
note: Hill fortress city; falconers' guild hall.
pos:  -60227,-74967

[location]
name: Saltmarch
type: city
area: North-West Reach
tier: 0
ppl:  5947
note: Salt pans and the largest fish market.
pos:  -52955,131809

[location]
name: Brindlecross
type: city
area: Heartland
tier: 0
ppl:  8328
note: Crossroads of the four old roads.
pos:  40682,100033

[location]
name: Port Quillon
type: city
area: Eastern Shore
tier: 0
ppl:  7992
note: Deep-water harbour and shipwrights.
pos:  84318,11612

[location]
name: Duskwater
type: town
area: Southern Downs
tier: 1
ppl:  1474
note: Fishing town facing the evening sea.
pos:  7045,-43651

[location]
name: Orrisford
type: town
area: Eastern Shore
tier: 1
ppl:  2058
note: Stone bridge and tollhouse.
pos:  75682,47072

[location]
name: Ambervale
type: town
area: Heartland
tier: 1
ppl:  2058
note: Orchards and cider presses.
pos:  -9773,4704

[location]
name: Wrenhallow
type: town
area: Southern Downs
tier: 1
ppl:  2442
note: Market town with a weekly fair.
pos:  53864,-19243

[location]
name: Fennick Bay
type: town
area: Northern Heights
tier: 1
ppl:  2691
note: Whalers' town in a sheltered bay.
pos:  37045,169572

[location]
name: Sorrel Gate
type: town
area: Heartland
tier: 1
ppl:  1755
note: Walled town guarding the mountain pass.
pos:  3864,50296

[location]
name: Lanternfall
type: town
area: Southern Downs
tier: 1
ppl:  1407
note: Lighthouse town on the headland.
pos:  52955,-71283

[location]
name: Mossbarrow
type: village
area: Heartland
tier: 2
ppl:  216
note: Peat cutters and a barrow older than the roads.
pos:  -21136,81612

[location]
name: Eddisham
type: village
area: Western Shore
tier: 2
ppl:  305
note: Mill village on a slow river.
pos:  -32955,101414

[location]
name: Greywhistle
type: village
area: South-West Fens
tier: 2
ppl:  278
note: Shepherds' village where the wind sings in the rocks.
pos:  -40227,-34441

[location]
name: Copperkiln
type: village
area: Heartland
tier: 2
ppl:  376
note: Smelters' village below the old copper workings.
pos:  43409,25428

[location]
name: Hollin's Rest
type: inn
area: North-East Reach
tier: 2
ppl:  389
note: Coaching inn, famous for its pies.
pos:  122045,147928

[location]
name: Vantreth
type: village
area: Southern Downs
tier: 2
ppl:  138
note: Weavers and dyers.
pos:  31136,-28454

[location]
name: Oxbell
type: village
area: Southern Downs
tier: 2
ppl:  407
note: Cattle market with a cracked bell.
pos:  -17955,-62993

[location]
name: Marrowlea
type: village
area: Western Shore
tier: 2
ppl:  507
note: Kelp gatherers' village.
pos:  -37500,-1743

[location]
name: Quenby Abbey
type: abbey
area: Northern Heights
tier: 2
ppl:  214
note: Brewers' abbey with a great library.
pos:  59318,149309

[location]
name: Tumbledown Mill
type: mill
area: North-West Reach
tier: 3
ppl:  5
note: A mill that has not turned in years.
pos:  -94318,156217

[location]
name: Stagger's Ford
type: ford
area: Heartland
tier: 3
ppl:  26
note: Shallow crossing, treacherous after rain.
pos:  9773,-5888

[location]
name: Brackenhythe
type: hamlet
area: South-West Fens
tier: 3
ppl:  10
note: A handful of boat sheds.
pos:  -101136,-92467

[location]
name: Olden Cairn
type: landmark
area: Northern Heights
tier: 3
ppl:  19
note: Standing stones on a bare hill.
pos:  16591,151612

[location]
name: Whitlow Tower
type: tower
area: South-East Capes
tier: 3
ppl:  12
note: Ruined watchtower.
pos:  81136,-37664

[location]
name: Skerrow Light
type: lighthouse
area: North-East Reach
tier: 3
ppl:  19
note: Beacon over the skerries.
pos:  110227,172796

[location]
name: Netherby Camp
type: camp
area: North-East Reach
tier: 3
ppl:  4
note: Charcoal burners' camp.
pos:  99318,113388

[location]
name: Crookshaw
type: hamlet
area: Southern Downs
tier: 3
ppl:  4
note: Woodland hamlet.
pos:  66591,-48717

[location]
name: Alder Farm
type: farm
area: Eastern Shore
tier: 3
ppl:  9
note: Horse breeders.
pos:  96591,89901

[location]
name: Peat Hollow
type: hamlet
area: Northern Heights
tier: 3
ppl:  35
note: Damp, but friendly.
pos:  24318,133651

[location]
name: Gloamwell Cave
type: cave
area: North-East Reach
tier: 4
ppl:  10
note: A well-shaft cave, said to be bottomless.
pos:  123864,135493

[location]
name: Thistledown
type: hamlet
area: Heartland
tier: 4
ppl:  34
note: Three cottages and a goat.
pos:  -8864,26809

[location]
name: Old Wyrm Barrow
type: ruin
area: North-East Reach
tier: 4
ppl:  4
note: Burial mound of a forgotten chieftain.
pos:  104318,155296

[location]
name: Sleet Pass
type: pass
area: Heartland
tier: 4
ppl:  3
note: Closed by snow half the year.
pos:  45682,59507

[location]
name: Heron's Watch
type: hide
area: Heartland
tier: 4
ppl:  23
note: Bird hide on the marsh edge.
pos:  -20682,56743

[location]
name: Kettle Spring
type: spring
area: Northern Heights
tier: 4
ppl:  33
note: Warm spring that steams in winter.
pos:  7045,117072

[location]
name: Grimmet Tor
type: peak
area: Heartland
tier: 4
ppl:  34
note: Granite tor with a wide view.
pos:  25682,43388

[location]
name: Ferrow Mine
type: mine
area: Heartland
tier: 4
ppl:  21
note: Abandoned iron mine.
pos:  32045,559

[location]
name: Sable Chapel
type: chapel
area: North-East Reach
tier: 4
ppl:  29
note: Black-stone wayside chapel.
pos:  122500,162204

[location]
name: Rookery Ruins
type: ruin
area: Northern Heights
tier: 4
ppl:  23
note: Roofless manor full of rooks.
pos:  -23409,164507

[location]
name: Blindwater Shrine
type: shrine
area: Eastern Shore
tier: 4
ppl:  39
note: Shrine by a murky pool.
pos:  98409,77928

[location]
name: Dunnock Hut
type: hut
area: South-West Fens
tier: 4
ppl:  33
note: A trapper's hut.
pos:  -25682,-26612

[location]
name: Cinder Knoll
type: landmark
area: North-East Reach
tier: 4
ppl:  34
note: Blackened hill where the beacon fires burned.
pos:  83409,120296

