# Fuzz targets of the desktop program's texts: language files and the message formats in them
# are outside input. Their sources are plain C++, built here without Qt.
torvane_add_fuzzer(fuzz_language_text language_text_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/text/ini_file.cpp
    ${PROJECT_SOURCE_DIR}/src/ui/text/text_format.cpp)
