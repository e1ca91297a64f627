# cmake -DTOOL=logoview-png -DSUITE=folder -DOUT=folder -P pngsuite_reference.cmake
#
# Writes what a Linux build's logoview-png makes of each file of the PNG
# suite: NAME.out and NAME.err (its output and error text) and, when it
# loads, NAME.pam (its pixels).
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${TOOL}")
    message(FATAL_ERROR "No reference tool at ${TOOL}: build the Linux tree first or set LOGOVIEW_PNG_REFERENCE_TOOL")
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
if(NOT IS_DIRECTORY "${SUITE}")
    message(STATUS "No PNG suite at ${SUITE}")
    return()
endif()
file(GLOB files "${SUITE}/*.png")
foreach(file ${files})
    get_filename_component(name "${file}" NAME)
    execute_process(COMMAND "${TOOL}" --pam "${OUT}/${name}.pam" "${file}"
        OUTPUT_FILE "${OUT}/${name}.out" ERROR_FILE "${OUT}/${name}.err" RESULT_VARIABLE status)
    if(NOT status MATCHES "^[01]$")
        message(FATAL_ERROR "${TOOL} ended with ${status} on ${name}")
    endif()
endforeach()
