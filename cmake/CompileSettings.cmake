# One place for the compile settings every target of the project shares.
add_library(rvx_compile_settings INTERFACE)
target_compile_features(rvx_compile_settings INTERFACE cxx_std_20)
target_compile_options(rvx_compile_settings INTERFACE -Wall -Wextra -Werror)
# The hardening Debian builds its packages with: checked buffer functions where the size is known (they
# need an optimised build), and the relocations read-only before the program runs.
set(rvx_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
target_compile_options(rvx_compile_settings INTERFACE
    $<${rvx_optimised}:-U_FORTIFY_SOURCE> $<${rvx_optimised}:-D_FORTIFY_SOURCE=2>)
target_link_options(rvx_compile_settings INTERFACE -Wl,-z,relro -Wl,-z,now)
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
