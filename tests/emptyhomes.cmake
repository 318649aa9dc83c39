# Empties the test programs' homes, given as HOMES separated by commas.
string(REPLACE "," ";" homes "${HOMES}")
foreach(home IN LISTS homes)
    file(REMOVE_RECURSE ${home})
    file(MAKE_DIRECTORY ${home})
endforeach()
