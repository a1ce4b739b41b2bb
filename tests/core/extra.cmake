# The printed ledger's tests read the PDF pages back with Qt PDF (a test-only package).
find_package(Qt6 REQUIRED COMPONENTS Pdf)
target_link_libraries(kasro_core_tests PRIVATE Qt6::Pdf)
