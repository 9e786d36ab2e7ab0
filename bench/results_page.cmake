# The results page over a synthetic scan log: a type node of 100,000 files opened, paged, sorted,
# filtered and checked, and the memory of 1,000,000 found files loaded into the page.
add_executable(torvane_results_page_bench results_page_bench.cpp)
target_link_libraries(torvane_results_page_bench PRIVATE torvane_ui benchmark::benchmark)
