<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>ID_VERSION_UPDATA</source>
        <translation>Check Update</translation>
    </message>
    <message>
        <source>ID_VERSION_SEARCHING</source>
        <translation>Searching version....</translation>
    </message>
    <message>
        <source>ID_SEARCHING_VERSION_10SEC</source>
        <translation>Please wait for 10 seconds</translation>
    </message>
    <message>
        <source>ID_KNOWN</source>
        <translation>I Known</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_FINDNEW</source>
        <translation>Latest version</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_CURRENT</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>ID_UPDATE_NOW</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>ID_DO_NEXTTIME</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_DOWNLOADING_NOTICE_MAIN</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_DOWNLOADING_NOTICE_REF</source>
        <translation>Resource Downloading...</translation>
    </message>
    <message>
        <source>ID_DOWNLOAD_FAIL</source>
        <translation>Download Failed</translation>
    </message>
    <message>
        <source>ID_RETRY_AGAIN</source>
        <translation>Click To Retry</translation>
    </message>
    <message>
        <source>ID_INSTALLING_SOFT</source>
        <translation>Installing...</translation>
    </message>
    <message>
        <source>ID_INSTALLING_SOFT_REFER</source>
        <translation>Resource Installing...</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_UPDATE_FAIL</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_UPDATE_SUCCESS</source>
        <translation>Update succeeded</translation>
    </message>
    <message>
        <source>ID_FINISHED</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST</source>
        <translation>Software is up to date</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST_TIP</source>
        <translation>You are already using the most recent version</translation>
    </message>
    <message>
        <source>ID_SOFTWARE_ISNEWEST_TIP2</source>
        <translation>U can user the new version after close the app</translation>
    </message>
    <message>
        <source>ID_INTER_NETWORK_ERROR</source>
        <translation>Network Error</translation>
    </message>
    <message>
        <source>ID_ADJUST_SYSTEM_TIME</source>
        <translation>Please adjust system time</translation>
    </message>
    <message>
        <source>ID_TIPS_NOTE</source>
        <translation>The software is downloading,turn it off?</translation>
    </message>
    <message>
        <source>ID_TIPS_OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ID_TIPS_CANCEL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ID_INSTALLING_TRY</source>
        <translation>Software Installing</translation>
    </message>
    <message>
        <source>ID_MINIMIZE</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>ID_CLOSE</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
