# Benchmarks of the fast FAT engine: scan time and recovery speed against cat of the same image.
add_executable(torvane_fat_bench fat_scan_bench.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/engine_tree.cpp)
target_include_directories(torvane_fat_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(torvane_fat_bench PRIVATE torvane_core benchmark::benchmark
                      benchmark::benchmark_main)

# The lost-directory engine sweeping the same volume sector by sector.
add_executable(torvane_lost_directory_bench lost_directory_bench.cpp)
target_include_directories(torvane_lost_directory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(torvane_lost_directory_bench PRIVATE torvane_core benchmark::benchmark
                      benchmark::benchmark_main)
