# SPDX-License-Identifier: MIT
# Run by CPack between installing into its staging folder and packing it: the program moves to
# where Debian keeps games.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/tavlinor" "${root}/games/tavlinor")
file(GLOB left "${root}/bin/*")
if(NOT left)
    file(REMOVE_RECURSE "${root}/bin")
endif()
