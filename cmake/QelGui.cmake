# The editor's build: the embedded fonts and drawings, and the check that no GUI source
# uses a modal loop. Included from the top-level CMakeLists.txt after the
# plug-in target exists.

# The font files are fetched by the set-up script, not kept in git.
set(QEL_FONT_DIR ${CMAKE_SOURCE_DIR}/resources/fonts)
set(QEL_FONT_FILES
    Roboto-Thin.ttf
    Roboto-Light.ttf
    Roboto-Regular.ttf
    Roboto-Medium.ttf
    Roboto-Bold.ttf
    Roboto-BoldItalic.ttf
    Roboto-Black.ttf
    passero-one-latin-400-normal.woff)

set(QEL_FONT_PATHS "")
foreach(font ${QEL_FONT_FILES})
    if(NOT EXISTS ${QEL_FONT_DIR}/${font})
        message(FATAL_ERROR
            "Missing font file resources/fonts/${font}. The set-up fetches the fonts: run "
            "'source .ci/setup-debian.sh && qel_fetch_fonts' in the source folder "
            "(./test.sh and ./run.sh do it).")
    endif()
    list(APPEND QEL_FONT_PATHS ${QEL_FONT_DIR}/${font})
endforeach()

# Our own SVG drawings, embedded with the fonts (a new file re-runs CMake).
file(GLOB QEL_ICON_PATHS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/*.svg)

juce_add_binary_data(QelResources
    HEADER_NAME QelResources.h
    NAMESPACE QelResources
    SOURCES ${QEL_FONT_PATHS} ${QEL_ICON_PATHS})
set_target_properties(QelResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(QELTrivexv2 PRIVATE QelResources)

# Every GUI source is compiled with modal loops switched off, so a synchronous
# menu, alert or file chooser under gui/ breaks the build. Only these files:
# the library's JUCE keeps its modal functions for the tests and the render
# tool (the switch only hides non-virtual member functions, so both sides see
# the same classes).
file(GLOB_RECURSE QEL_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gui/*.cpp)
if(QEL_GUI_SOURCES)
    set_source_files_properties(${QEL_GUI_SOURCES} PROPERTIES
        COMPILE_OPTIONS "-UJUCE_MODAL_LOOPS_PERMITTED;-DJUCE_MODAL_LOOPS_PERMITTED=0")
endif()
