# SPDX-License-Identifier: MIT
# The tests of the real program on "computers" of its own (network namespaces, X displays). A
# skip at their start means this machine cannot host them (not root, no Xvfb, ...): ctest then
# counts them as skipped, not as passed.
foreach(name tst_e2e_twocomputers tst_e2e_attention tst_rawpeer tst_e2e_floods tst_e2e_intruders
             tst_e2e_chatarea tst_e2e_lan tst_e2e_lanstorm tst_e2e_internet tst_e2e_partner
             tst_e2e_a11y)
    tavlinor_test(${name} tavlinor_test_support)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    # They start the program itself.
    target_compile_definitions(${name} PRIVATE TAVLINOR_BINARY="$<TARGET_FILE:tavlinor>")
    add_dependencies(${name} tavlinor)
endforeach()
# They ask the test's own responders over their buses whether they run.
target_link_libraries(tst_e2e_lan PRIVATE Qt6::DBus)
target_link_libraries(tst_e2e_lanstorm PRIVATE Qt6::DBus)
# It asks its session bus for the accessibility bus, and reads that with a Python probe.
target_link_libraries(tst_e2e_a11y PRIVATE Qt6::DBus)
target_compile_definitions(tst_e2e_a11y PRIVATE TAVLINOR_SOURCE="${PROJECT_SOURCE_DIR}")
# The pointer's shape is read from the X server through XFixes.
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xfixes)
    message(FATAL_ERROR "XFixes (Debian's libxfixes-dev) is needed to build tst_rawpeer")
endif()
target_sources(tst_rawpeer PRIVATE e2e/pointershape.cpp e2e/pointershape.h)
target_link_libraries(tst_rawpeer PRIVATE X11::X11 X11::Xfixes)
# The two computers once more, on a network with nothing but IPv6.
add_test(NAME tst_e2e_twocomputers_ipv6 COMMAND tst_e2e_twocomputers)
set(workdir ${CMAKE_CURRENT_BINARY_DIR}/work/tst_e2e_twocomputers_ipv6)
file(MAKE_DIRECTORY ${workdir})
set_tests_properties(tst_e2e_twocomputers_ipv6 PROPERTIES
    WORKING_DIRECTORY ${workdir}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVLINOR_E2E_NETWORK=ipv6")
# The LAN's list once more, over nothing but IPv6.
add_test(NAME tst_e2e_lan_ipv6 COMMAND tst_e2e_lan)
set(workdir ${CMAKE_CURRENT_BINARY_DIR}/work/tst_e2e_lan_ipv6)
file(MAKE_DIRECTORY ${workdir})
set_tests_properties(tst_e2e_lan_ipv6 PROPERTIES
    WORKING_DIRECTORY ${workdir}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVLINOR_E2E_NETWORK=ipv6;DBUS_SYSTEM_BUS_ADDRESS=unix:path=${workdir}/no-bus")
foreach(name tst_e2e_twocomputers tst_e2e_twocomputers_ipv6 tst_e2e_attention tst_rawpeer
             tst_e2e_floods tst_e2e_intruders tst_e2e_chatarea tst_e2e_lan tst_e2e_lan_ipv6
             tst_e2e_lanstorm tst_e2e_internet tst_e2e_partner tst_e2e_a11y)
    set_tests_properties(${name} PROPERTIES
        SKIP_REGULAR_EXPRESSION "SKIP   : [A-Za-z0-9_]+::initTestCase\\(\\)"
        LABELS e2e
        TIMEOUT 240)
endforeach()
# Floods held back by TCP, and crowds: minutes on a busy machine.
set_tests_properties(tst_e2e_floods tst_e2e_intruders PROPERTIES TIMEOUT 900)
# Qt Test's own watchdog would end them at 300 s, all functions together, before that.
set_property(TEST tst_e2e_floods tst_e2e_intruders tst_e2e_partner APPEND PROPERTY ENVIRONMENT
    QTEST_FUNCTION_TIMEOUT=900000)
# A flood of names to look through, twice over.
set_tests_properties(tst_e2e_lanstorm PROPERTIES TIMEOUT 600)
set_property(TEST tst_e2e_lanstorm APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=600000)
# A partner that vanishes is noticed in about a minute, twice over (once on the LAN).
set_tests_properties(tst_e2e_partner tst_e2e_lan tst_e2e_lan_ipv6 PROPERTIES TIMEOUT 600)
