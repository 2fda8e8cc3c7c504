# The framework (Debian's JUCE) reads a host's saved state before the plug-in
# sees it. Its modules are copied into the build tree and small, marked
# patches (cmake/framework-patches/*.patch, each headed by what it guards) are
# applied to that copy; every target compiles the copy, and the installed
# framework stays untouched. Each configure starts the patched files again
# from the installed ones and writes them only when the result differs, so it
# is idempotent and rebuilds nothing when nothing changed. A patch that no
# longer applies exactly (another framework version) stops the configure, so
# a guard can't be dropped silently.
#
# Defines the framework's CMake functions and module targets, as
# find_package(JUCE) does, from the copy.

# The framework version the patches are made for.
set(qel_juce_wanted 7.0.5)

# Stops the configure on a framework the patches are not made for, saying
# what it found (the installed configs, with their versions in their folder
# names) and what it wants.
function(qel_stop_on_framework problem)
    file(GLOB configs /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake /usr/lib/cmake/JUCE-*/JUCEConfig.cmake)
    if(configs)
        list(JOIN configs "\n  " found)
        set(found "Installed:\n  ${found}")
    else()
        set(found "No JUCEConfig.cmake is installed under /usr/lib/*/cmake/JUCE-* or /usr/lib/cmake/JUCE-*.")
    endif()
    message(FATAL_ERROR "${problem}\n${found}\n"
        "The framework patches (cmake/framework-patches/) are made for JUCE ${qel_juce_wanted}, the version "
        "qel_juce_wanted names at the top of cmake/QelFrameworkPatches.cmake. Either install JUCE "
        "${qel_juce_wanted} (Debian's juce-modules-source and juce-tools of that version; ./test.sh installs "
        "whichever version this Debian ships), or move the patches to the version found and name it there: "
        "the README's section \"The framework's patches\" says how.")
endfunction()

# A config cached by an earlier configure that has since gone (the framework
# was upgraded or removed) is looked for again, not read.
if(QEL_JUCE_CONFIG AND NOT EXISTS "${QEL_JUCE_CONFIG}")
    unset(QEL_JUCE_CONFIG CACHE)
endif()
find_file(QEL_JUCE_CONFIG JUCEConfig.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${qel_juce_wanted} /usr/lib/cmake/JUCE-${qel_juce_wanted}
    NO_DEFAULT_PATH)
if(NOT QEL_JUCE_CONFIG)
    qel_stop_on_framework("JUCE ${qel_juce_wanted}'s JUCEConfig.cmake was not found.")
endif()
get_filename_component(qel_juce_config_dir "${QEL_JUCE_CONFIG}" DIRECTORY)

# A config given by hand must be that version too.
set(qel_juce_found "an unknown version")
if(EXISTS "${qel_juce_config_dir}/JUCEConfigVersion.cmake")
    file(STRINGS "${qel_juce_config_dir}/JUCEConfigVersion.cmake" version_line REGEX "^set\\(PACKAGE_VERSION \"[^\"]+\"\\)")
    if(version_line MATCHES "\"([^\"]+)\"")
        set(qel_juce_found "JUCE ${CMAKE_MATCH_1}")
    endif()
endif()
if(NOT qel_juce_found STREQUAL "JUCE ${qel_juce_wanted}")
    qel_stop_on_framework("${QEL_JUCE_CONFIG} is ${qel_juce_found}, not JUCE ${qel_juce_wanted}.")
endif()

file(READ "${QEL_JUCE_CONFIG}" qel_juce_config_text)
if(NOT qel_juce_config_text MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    qel_stop_on_framework("${QEL_JUCE_CONFIG} names no modules folder (set(JUCE_MODULES_DIR ...)) as JUCE ${qel_juce_wanted}'s does.")
endif()
set(qel_installed_modules "${CMAKE_MATCH_1}")

set(qel_patched_modules "${CMAKE_BINARY_DIR}/framework/modules")
set(qel_patch_stage "${CMAKE_BINARY_DIR}/framework/stage")

file(GLOB qel_framework_patches "${CMAKE_SOURCE_DIR}/cmake/framework-patches/*.patch")
list(SORT qel_framework_patches)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${QEL_JUCE_CONFIG}" ${qel_framework_patches})

# The files the patches change, relative to the modules folder.
set(qel_patched_files "")
foreach(patch_file IN LISTS qel_framework_patches)
    file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" target "${target}")
        list(APPEND qel_patched_files "${target}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES qel_patched_files)

# Everything else is copied as it is (unchanged files keep their times and
# are not copied again).
set(qel_copy_excludes "")
foreach(relative IN LISTS qel_patched_files)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${relative}")
    list(APPEND qel_copy_excludes REGEX "/${escaped}$" EXCLUDE)
endforeach()
file(COPY "${qel_installed_modules}/" DESTINATION "${qel_patched_modules}" ${qel_copy_excludes})

# The patched files, from the installed ones with their line ends made plain
# (the patches are written so).
find_program(QEL_PATCH_PROGRAM patch)
if(qel_patched_files AND NOT QEL_PATCH_PROGRAM)
    message(FATAL_ERROR "GNU patch is needed to patch the framework: install the package patch (./test.sh does)")
endif()
file(REMOVE_RECURSE "${qel_patch_stage}")
foreach(relative IN LISTS qel_patched_files)
    if(NOT EXISTS "${qel_installed_modules}/${relative}")
        message(FATAL_ERROR "Framework patch target ${relative} is not in ${qel_installed_modules}")
    endif()
    file(READ "${qel_installed_modules}/${relative}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    file(WRITE "${qel_patch_stage}/${relative}" "${content}")
endforeach()
foreach(patch_file IN LISTS qel_framework_patches)
    execute_process(
        COMMAND "${QEL_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                --reject-file=- --input=${patch_file}
        WORKING_DIRECTORY "${qel_patch_stage}"
        RESULT_VARIABLE status
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Framework patch ${patch_file} does not apply to ${qel_installed_modules}:\n${output}")
    endif()
endforeach()
foreach(relative IN LISTS qel_patched_files)
    file(COPY_FILE "${qel_patch_stage}/${relative}" "${qel_patched_modules}/${relative}" ONLY_IF_DIFFERENT)
endforeach()
list(LENGTH qel_framework_patches qel_patch_count)
message(STATUS "Framework: ${qel_patch_count} patches applied to a copy of ${qel_installed_modules} in ${qel_patched_modules}")

# The installed config, reading the copy.
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${qel_juce_config_dir}" qel_juce_config_text "${qel_juce_config_text}")
string(REPLACE "${qel_installed_modules}" "${qel_patched_modules}" qel_juce_config_text "${qel_juce_config_text}")
file(WRITE "${qel_patch_stage}/JUCEConfig.cmake" "${qel_juce_config_text}")
file(COPY_FILE "${qel_patch_stage}/JUCEConfig.cmake" "${CMAKE_BINARY_DIR}/framework/JUCEConfig.cmake" ONLY_IF_DIFFERENT)
include("${CMAKE_BINARY_DIR}/framework/JUCEConfig.cmake")
