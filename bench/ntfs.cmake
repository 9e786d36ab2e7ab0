# Benchmarks of the fast NTFS engine: the scan, and recovery against cat reading the image.
# The stand-in volume is built with the test suite's NTFS builder.
add_executable(torvane_ntfs_bench
    ntfs_fast_scan_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/ntfs/ntfs_builder.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/engine_tree.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/synthetic_image.cpp)
target_include_directories(torvane_ntfs_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(torvane_ntfs_bench PRIVATE
    torvane_core benchmark::benchmark benchmark::benchmark_main)
