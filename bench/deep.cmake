# Benchmark of the deep scan: the sweep of a 2 GiB raw image through the factory against cat of
# the same image, and the peak memory for 1 GiB and 2 GiB. Its images are built on demand
# (`cmake --build build --target deep_bench_fixtures`), never by the tests.
set(TORVANE_DEEP_BENCH_FIXTURE_DIR ${TORVANE_BENCH_FIXTURE_DIR}/deep)
add_custom_target(deep_bench_fixtures
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_deep_bench_images.sh
            ${TORVANE_DEEP_BENCH_FIXTURE_DIR}
    COMMENT "Building the deep-scan benchmark images in ${TORVANE_DEEP_BENCH_FIXTURE_DIR}"
    USES_TERMINAL VERBATIM)
add_executable(torvane_deep_bench deep_sweep_bench.cpp)
target_compile_definitions(torvane_deep_bench PRIVATE
    TORVANE_DEEP_BENCH_FIXTURE_DIR="${TORVANE_DEEP_BENCH_FIXTURE_DIR}")
target_link_libraries(torvane_deep_bench PRIVATE
    torvane_core benchmark::benchmark benchmark::benchmark_main)
