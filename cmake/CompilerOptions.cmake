# Warning and sanitizer flags shared by every target of the project.
add_library(torvane_options INTERFACE)
target_compile_options(torvane_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
if(TORVANE_WERROR)
    target_compile_options(torvane_options INTERFACE -Werror)
endif()
if(TORVANE_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(torvane_options INTERFACE ${_san})
    target_link_options(torvane_options INTERFACE ${_san})
endif()
if(TORVANE_BUILD_FUZZ)
    set(_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
              -fno-omit-frame-pointer)
    target_compile_options(torvane_options INTERFACE ${_fuzz})
    target_link_options(torvane_options INTERFACE -fsanitize=address,undefined)
endif()
