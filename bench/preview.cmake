# The document views: one conversion of each committed sample and of a zip bomb.
if(TARGET torvane_preview)
    find_package(LibArchive REQUIRED)
    add_executable(torvane_document_views_bench document_views_bench.cpp)
    target_link_libraries(torvane_document_views_bench PRIVATE torvane_preview
                          LibArchive::LibArchive benchmark::benchmark)
    target_compile_definitions(torvane_document_views_bench PRIVATE
        TORVANE_COMMITTED_SAMPLES="${PROJECT_SOURCE_DIR}/tests/fixtures/samples")
endif()
# The preview pane: bytes shown as text and a large picture scaled into it.
add_executable(torvane_preview_pane_bench preview_pane_bench.cpp)
target_link_libraries(torvane_preview_pane_bench PRIVATE torvane_ui benchmark::benchmark)
