# Fuzz targets of the document views' own readers, on in-memory input. The readers need Qt Core
# and libarchive only; a build without the desktop program (the fuzz build) compiles them here.
if(TARGET torvane_preview)
    set(document_readers torvane_preview)
else()
    find_package(Qt6 REQUIRED COMPONENTS Core)
    find_package(LibArchive REQUIRED)
    set(preview_dir ${PROJECT_SOURCE_DIR}/src/preview)
    add_library(torvane_fuzz_document_readers STATIC
        ${preview_dir}/archive_reader.cpp ${preview_dir}/cell_grid.cpp
        ${preview_dir}/compound_file_reader.cpp ${preview_dir}/document_xml_text.cpp
        ${preview_dir}/ppt_text.cpp ${preview_dir}/rtf_text.cpp ${preview_dir}/sheet_xml_cells.cpp
        ${preview_dir}/slide_xml_text.cpp ${preview_dir}/windows_1252.cpp)
    target_link_libraries(torvane_fuzz_document_readers PUBLIC torvane_core Qt6::Core
                          PRIVATE LibArchive::LibArchive)
    set(document_readers torvane_fuzz_document_readers)
endif()
foreach(target rtf_text ppt_text office_xml)
    torvane_add_fuzzer(fuzz_${target} ${target}_fuzz.cpp)
    target_link_libraries(fuzz_${target} PRIVATE ${document_readers})
endforeach()
