# Benchmarks of this module.
add_executable(torvane_signature_bench signature_miss_bench.cpp)
target_link_libraries(torvane_signature_bench PRIVATE
    torvane_core benchmark::benchmark benchmark::benchmark_main)
