# Embedded resources of the updater, compiled into tavixcore:
#   :/versionUpdate/images/...  the pictures, listed in resources/tavix_images.qrc (committed PNG and GIF files,
#                               drawn by tools/imagegen; the build does not redraw them)
#   :/translations/...          the .qm files that lrelease makes from resources/translations/*.ts
# The program and the tests register both with initTavixResources() (src/ui/tavixresources.h).

set(TAVIX_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Translations: .ts -> .qm (lrelease), then a generated .qrc under the prefix /translations.
file(GLOB tavix_ts_files CONFIGURE_DEPENDS ${TAVIX_RESOURCE_DIR}/translations/*.ts)
set(tavix_qm_dir ${CMAKE_CURRENT_BINARY_DIR}/translations)
file(MAKE_DIRECTORY ${tavix_qm_dir})
set_source_files_properties(${tavix_ts_files} PROPERTIES OUTPUT_LOCATION ${tavix_qm_dir})
qt5_add_translation(tavix_qm_files ${tavix_ts_files})

set(tavix_translations_qrc ${CMAKE_CURRENT_BINARY_DIR}/tavix_translations.qrc)
set(tavix_qrc_text "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/translations\">\n")
foreach(qm ${tavix_qm_files})
    get_filename_component(qm_name ${qm} NAME)
    string(APPEND tavix_qrc_text "    <file alias=\"${qm_name}\">${qm}</file>\n")
endforeach()
string(APPEND tavix_qrc_text "</qresource>\n</RCC>\n")
file(GENERATE OUTPUT ${tavix_translations_qrc} CONTENT "${tavix_qrc_text}")

set(tavix_translations_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_tavix_translations.cpp)
add_custom_command(OUTPUT ${tavix_translations_cpp}
    COMMAND Qt5::rcc --name tavix_translations --output ${tavix_translations_cpp} ${tavix_translations_qrc}
    DEPENDS ${tavix_translations_qrc} ${tavix_qm_files}
    COMMENT "Embedding the translations"
    VERBATIM)

# Images: the committed .qrc lists every picture; rcc reads the files at build time.
set(tavix_images_qrc ${TAVIX_RESOURCE_DIR}/tavix_images.qrc)
file(GLOB tavix_image_files CONFIGURE_DEPENDS ${TAVIX_RESOURCE_DIR}/images/*)
set(tavix_images_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_tavix_images.cpp)
add_custom_command(OUTPUT ${tavix_images_cpp}
    COMMAND Qt5::rcc --name tavix_images --output ${tavix_images_cpp} ${tavix_images_qrc}
    DEPENDS ${tavix_images_qrc} ${tavix_image_files}
    COMMENT "Embedding the images"
    VERBATIM)

set_source_files_properties(${tavix_translations_cpp} ${tavix_images_cpp} PROPERTIES SKIP_AUTOGEN ON GENERATED ON)
target_sources(tavixcore PRIVATE ${tavix_translations_cpp} ${tavix_images_cpp})

# On request only: renders every embedded picture to PNG for looking at (see tools/resourcerender).
add_executable(tavix_render_resources EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/resourcerender/main.cpp)
target_link_libraries(tavix_render_resources PRIVATE tavixcore)
