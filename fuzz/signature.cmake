# Fuzz targets of the signature module.
torvane_add_fuzzer(fuzz_signature signature_fuzz.cpp)
torvane_add_fuzzer(fuzz_structure_walk structure_walk_fuzz.cpp)
