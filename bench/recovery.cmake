# Recovery through the workflow: naming 20,000 files of one name against 20,000 distinct names.
add_executable(torvane_recovery_bench recovery_naming_bench.cpp)
target_compile_definitions(torvane_recovery_bench PRIVATE
                           TORVANE_FIXTURE_DIR="${TORVANE_FIXTURE_DIR}")
target_link_libraries(torvane_recovery_bench PRIVATE torvane_core benchmark::benchmark
                      benchmark::benchmark_main)
