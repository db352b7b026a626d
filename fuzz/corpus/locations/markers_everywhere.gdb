Location
LOC
allocate
name: Alloc


tier: 0


pos:  ,,,5
