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
        <translation>Хувилбар шалгаж байна...</translation>
    </message>
    <message>
        <source>ID_SEARCHING_VERSION_10SEC</source>
        <translation>10 орчим секунд хүлээнэ үү</translation>
    </message>
    <message>
        <source>ID_KNOWN</source>
        <translation>Ойлголоо</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_FINDNEW</source>
        <translation>Шинэ хувилбар</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_CURRENT</source>
        <translation>Одоогийн хувилбар</translation>
    </message>
    <message>
        <source>ID_UPDATE_NOW</source>
        <translation>Шинэчлэх</translation>
    </message>
    <message>
        <source>ID_DO_NEXTTIME</source>
        <translation>Дараа нь</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN</source>
        <translation>Татаж байна...</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_DOWNLOADING_NOTICE_REF</source>
        <translation>Нийтлэг нөөцийг татаж байна...</translation>
    </message>
    <message>
        <source>ID_DOWNLOAD_FAIL</source>
        <translation>Татаж чадсангүй</translation>
    </message>
    <message>
        <source>ID_RETRY_AGAIN</source>
        <translation>Дахин оролдох</translation>
    </message>
    <message>
        <source>ID_INSTALLING_SOFT</source>
        <translation>Суулгаж байна, түр хүлээнэ үү...</translation>
    </message>
    <message>
        <source>ID_INSTALLING_SOFT_REFER</source>
        <translation>Нийтлэг нөөцийг суулгаж байна, түр хүлээнэ үү...</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_UPDATE_FAIL</source>
        <translation>Шинэчилж чадсангүй</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_UPDATE_SUCCESS</source>
        <translation>Амжилттай шинэчлэгдлээ</translation>
    </message>
    <message>
        <source>ID_FINISHED</source>
        <translation>Дуусгах</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST</source>
        <translation>Хамгийн сүүлийн хувилбар байна</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST_TIP</source>
        <translation>Та хамгийн сүүлийн хувилбарыг ашиглаж байна</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST_TIP2</source>
        <translation>Програмаа хааж дахин нээхэд шинэ хувилбар ажиллана</translation>
    </message>
    <message>
        <source>ID_INTER_NETWORK_ERROR</source>
        <translation>Сүлжээний алдаа, холболтоо шалгана уу</translation>
    </message>
    <message>
        <source>ID_ADJUST_SYSTEM_TIME</source>
        <translation>Системийн цагаа тохируулна уу</translation>
    </message>
    <message>
        <source>ID_TIPS_NOTE</source>
        <translation>Програм татагдаж байна. Хаах уу?</translation>
    </message>
    <message>
        <source>ID_TIPS_OK</source>
        <translation>Тийм</translation>
    </message>
    <message>
        <source>ID_TIPS_CANCEL</source>
        <translation>Болих</translation>
    </message>
    <message>
        <source>ID_INSTALLING_TRY</source>
        <translation>Өөр шинэчлэл явж байна, дараа оролдоно уу</translation>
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
