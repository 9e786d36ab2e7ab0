# Fuzz targets of the scan-log and result-store module.
torvane_add_fuzzer(fuzz_results_relation results_relation_fuzz.cpp)
torvane_add_fuzzer(fuzz_results_registry results_registry_fuzz.cpp)
