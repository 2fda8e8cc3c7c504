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

# The editor's sources are compiled once, with modal loops switched off, and
# their objects join the plug-in library: a synchronous menu, alert or file
# chooser under gui/ breaks the build. The library's framework code and
# everything else that links it (tests, render tool) keep modal loops. The two
# settings differ only in which declarations the framework's headers show, so
# objects made with either fit together.
file(GLOB_RECURSE QEL_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/gui/*.cpp)
add_library(qel_gui OBJECT ${QEL_GUI_SOURCES})
target_include_directories(qel_gui PRIVATE
    $<TARGET_PROPERTY:QELTrivexv2,INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:QelResources,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(qel_gui PRIVATE
    $<FILTER:$<TARGET_PROPERTY:QELTrivexv2,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_MODAL_LOOPS_PERMITTED=>
    JUCE_MODAL_LOOPS_PERMITTED=0)
target_compile_options(qel_gui PRIVATE
    $<TARGET_PROPERTY:QELTrivexv2,COMPILE_OPTIONS>)
# The library's code generation and symbol visibility, as its own sources have.
set_target_properties(qel_gui PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
target_link_libraries(qel_gui PRIVATE
    juce::juce_recommended_config_flags
    juce::juce_recommended_lto_flags
    qel_warning_flags)
add_dependencies(qel_gui QelResources)
qel_unity_build(qel_gui)
target_sources(QELTrivexv2 PRIVATE $<TARGET_OBJECTS:qel_gui>)
