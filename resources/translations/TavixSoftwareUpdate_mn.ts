<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="mn">
<context>
    <name>QObject</name>
    <message>
        <source>ID_VERSION_UPDATA</source>
        <translation>Шинэчлэл шалгах</translation>
    </message>
    <message>
        <source>ID_VERSION_SEARCHING</source>
        <translation>Хувилбар хайж байна....</translation>
    </message>
    <message>
        <source>ID_UPDATE_NOW</source>
        <translation>Татаж авах</translation>
    </message>
    <message>
        <source>ID_DO_NEXTTIME</source>
        <translation>Цуцлах</translation>
    </message>
    <message>
        <source>ID_FINISHED</source>
        <translation>Дууссан</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST</source>
        <translation>Програм хамгийн сүүлийн хувилбартай байна</translation>
    </message>
    <message>
        <source>ID_MINIMIZE</source>
        <translation>Багасгах</translation>
    </message>
    <message>
        <source>ID_CLOSE</source>
        <translation>Хаах</translation>
    </message>
</context>
</TS>
