[POI]
Type=0x3300
Label=12
Data0=(55.77,37.63)
[END]
[POI]