# The tests of the real program on "computers" of its own (network namespaces, X displays). A
# skip at their start means this machine cannot host them (not root, no Xvfb, ...): ctest then
# counts them as skipped, not as passed.
foreach(name tst_e2e_twocomputers tst_rawpeer tst_e2e_floods tst_e2e_intruders)
    if(TEST ${name})
        set_tests_properties(${name} PROPERTIES
            SKIP_REGULAR_EXPRESSION "SKIP   : [A-Za-z0-9_]+::initTestCase\\(\\)"
            LABELS e2e
            TIMEOUT 240)
    endif()
endforeach()
