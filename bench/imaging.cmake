# Benchmarks of this module: image writing against dd on the same source.
add_executable(torvane_imaging_bench imaging_copy_bench.cpp)
target_link_libraries(torvane_imaging_bench PRIVATE torvane_core benchmark::benchmark
                      benchmark::benchmark_main)
add_executable(torvane_rescue_map_bench rescue_map_bench.cpp)
target_link_libraries(torvane_rescue_map_bench PRIVATE torvane_core benchmark::benchmark
                      benchmark::benchmark_main)
