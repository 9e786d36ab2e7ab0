# Benchmark of the type search after a deep scan of 1,000,000 carved files: the peak memory of
# `torvane-cli list --deep --json` and the search's time against the sweep's. It builds its
# image at run time and removes it afterwards.
add_executable(torvane_search_bench search_refs_bench.cpp)
target_compile_definitions(torvane_search_bench PRIVATE TORVANE_CLI="$<TARGET_FILE:torvane-cli>")
target_link_libraries(torvane_search_bench PRIVATE torvane_core)
add_dependencies(torvane_search_bench torvane-cli)
