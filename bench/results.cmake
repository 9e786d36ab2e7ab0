# Benchmarks of the result store.
add_executable(torvane_results_bench results_store_bench.cpp)
target_link_libraries(torvane_results_bench PRIVATE
    torvane_core benchmark::benchmark benchmark::benchmark_main)
