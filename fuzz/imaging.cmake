# Fuzz targets of the imaging module: rescue maps, which may come from another program.
torvane_add_fuzzer(fuzz_rescue_map rescue_map_fuzz.cpp)
