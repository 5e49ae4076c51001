# Precompiled Qt headers. Qt's module headers are most of what any file of ours compiles: parsed once per kind
# instead of once per file, they take about half of the build's time away (and more on a machine with few cores).
#
#   tavix_precompile_qt(<target> CORE|WIDGETS|TEST)   the target precompiles the Qt headers of that kind
#   tavix_reuse_precompiled(<target> <from>)           the target uses <from>'s precompiled headers; both must be
#                                                      built with the same compiler options (extra macros are fine)
#
# -DTAVIX_PRECOMPILED_HEADERS=OFF builds without them, so a missing include cannot hide behind the precompiled
# ones (a check worth running now and then).
option(TAVIX_PRECOMPILED_HEADERS "Precompile Qt's headers" ON)

set(TAVIX_PCH_CORE <QtCore/QtCore> <QtNetwork/QtNetwork>)
set(TAVIX_PCH_WIDGETS ${TAVIX_PCH_CORE} <QtGui/QtGui> <QtWidgets/QtWidgets>)
set(TAVIX_PCH_TEST ${TAVIX_PCH_WIDGETS} <QtTest/QtTest>)

function(tavix_precompile_qt target kind)
    if(TAVIX_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${TAVIX_PCH_${kind}})
    endif()
endfunction()

function(tavix_reuse_precompiled target from)
    if(TAVIX_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
