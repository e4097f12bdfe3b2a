# One place for the compile settings every target of the project shares.
add_library(rvx_compile_settings INTERFACE)
target_compile_features(rvx_compile_settings INTERFACE cxx_std_20)
target_compile_options(rvx_compile_settings INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(rvx_compile_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    RVX_VERSION="${PROJECT_VERSION}")
