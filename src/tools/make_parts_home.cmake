# Prepares the default parts home: runs schemaforge on HOME unless a database is already there,
# then imports the starter catalogue CATALOGUE with CLI once for each version of that file.
if(NOT EXISTS "${HOME}/default.sqlite3")
    file(MAKE_DIRECTORY "${HOME}")
    execute_process(COMMAND "${SCHEMAFORGE}" "${HOME}" RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        file(REMOVE "${HOME}/default.sqlite3")
        message(FATAL_ERROR "schemaforge could not prepare ${HOME}")
    endif()
endif()

file(SHA256 "${CATALOGUE}" catalogue_hash)
set(stamp "${HOME}/starter-catalogue.sha256")
if(EXISTS "${stamp}")
    file(READ "${stamp}" imported_hash)
    if(imported_hash STREQUAL catalogue_hash)
        return()
    endif()
endif()
execute_process(
    COMMAND "${CLI}" parts import "${CATALOGUE}" --home "${HOME}"
            --source "Kestrine starter catalogue (manufacturers' datasheets)" --license CC0-1.0
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "the starter catalogue could not be imported into ${HOME}:\n${output}${errors}")
endif()
file(WRITE "${stamp}" "${catalogue_hash}")
