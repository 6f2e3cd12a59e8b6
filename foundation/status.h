// Status codes shared by the whole system. Operations that can fail return 0
// (or a count or index) on success and one of these on failure.
#pragma once

inline constexpr int KVR_ERR_CHANNEL_KIND =
    -1016;  // a channel's storage form other than 0, 1, 2 when writing an OXD channel header
inline constexpr int KVR_ERR_CREATE_WINDOW = -1018;  // a control's window cannot be created
inline constexpr int KVR_ERR_SEMAPHORE = -1022;      // a semaphore cannot be created, released or closed
inline constexpr int KVR_ERR_STRING_INDEX = -1103;   // string index or size out of range (thrown)
inline constexpr int KVR_ERR_TIME_RANGE = -1106;  // ASCII writer: a row time outside day numbers 0 to 100000
inline constexpr int KVR_ERR_FILE_IO = -1200;     // no such file, or a short read or write
inline constexpr int KVR_ERR_FILE_OPEN = -1201;   // the file cannot be opened
inline constexpr int KVR_ERR_NOT_FAMOS = -1202;   // not a FAMOS file
inline constexpr int KVR_ERR_FAMOS_VERSION = -1203;  // unknown FAMOS file version
inline constexpr int KVR_ERR_NOT_OPEN = -1204;  // file not open, or a DASYLab data file that cannot be opened
inline constexpr int KVR_ERR_END_OF_DATA =
    -1205;  // end of file or of data; the last line or string of a file comes with it; also a string read
            // that starts at the end
inline constexpr int KVR_ERR_INDEX_RANGE = -1206;       // FAMOS key index out of range
inline constexpr int KVR_ERR_NOT_UDBF = -1207;          // not a UDBF file or an unsupported UDBF version
inline constexpr int KVR_ERR_NOT_OXD = -1209;           // the OXD magic is missing
inline constexpr int KVR_ERR_NO_SETTINGS = -1210;       // the OXD file holds no curve settings
inline constexpr int KVR_ERR_KEY_MISSING = -1211;       // a required FAMOS key is missing
inline constexpr int KVR_ERR_NOT_WAV = -1212;           // not a RIFF/WAVE file
inline constexpr int KVR_ERR_NOT_WRITABLE = -1213;      // the file was not opened for writing
inline constexpr int KVR_ERR_LAYOUT_READ_ONLY = -1214;  // the ASCII layout cannot be written
inline constexpr int KVR_ERR_NOT_DASYLAB = -1216;       // DASYLab signature ("DTDF" or "IN") missing
inline constexpr int KVR_ERR_DASYLAB_BLOCK =
    -1217;                                       // unsupported DASYLab channel block or missing data header
inline constexpr int KVR_ERR_NO_DATA = -1218;    // no lines, no channels or an empty buffer
inline constexpr int KVR_ERR_UDBF_TYPE = -1219;  // UDBF data type outside 1 to 15
inline constexpr int KVR_ERR_UNKNOWN_RECORDS = -1221;  // an OXD file contained records of unknown kinds
inline constexpr int KVR_ERR_IMAGE = -1223;            // the image cannot be created or saved
inline constexpr int KVR_ERR_CONFIG_LINE =
    -1224;  // a configuration line is neither a section nor a key=value line
inline constexpr int KVR_ERR_PROPERTY_KIND = -1226;   // unknown property type when writing an OXD file
inline constexpr int KVR_ERR_FORMAT_ID = -1228;       // format id not supported by the operation
inline constexpr int KVR_ERR_NOT_MATLAB = -1229;      // the MAT header does not begin with "MATLAB"
inline constexpr int KVR_ERR_MATLAB_CONTENT = -1230;  // MAT content not supported or damaged
inline constexpr int KVR_ERR_WAV_ENCODING = -1231;    // WAV data not PCM or of an unsupported sample width
inline constexpr int KVR_ERR_UDBF_READ = -1232;       // a UDBF header or record cannot be read
inline constexpr int KVR_ERR_SETTINGS_END = -1236;  // an OXD curve-settings read met an end record (tag 101)
inline constexpr int KVR_ERR_IMAGE_SOURCE = -1237;  // an image file was given as the source
inline constexpr int KVR_ERR_INCLUDE =
    -1238;  // an empty entry on the configuration reader's stack of INCLUDE files
inline constexpr int KVR_ERR_NOT_XML = -1239;        // not an XML file
inline constexpr int KVR_ERR_XML_END_TAG = -1241;    // an XML end tag is not closed by ">"
inline constexpr int KVR_ERR_DATA_DAMAGED = -1300;   // stored digest mismatch (BBL), or an OXD packed block
                                                     // without sample count whose bits per sample are 0
inline constexpr int KVR_ERR_NOT_FOUND = -1302;      // property not found
inline constexpr int KVR_ERR_TYPE_MISMATCH = -1303;  // property of another type
inline constexpr int KVR_ERR_LOCK_TIMEOUT = -1304;   // a channel lock was not obtained within 30000 ms
inline constexpr int KVR_ERR_EQUIDISTANT_SIZE = -1305;  // the equidistant form would be too large
inline constexpr int KVR_ERR_TIME_LOCK = -1504;  // the date/time formatting lock was not obtained within one
                                                 // wait (the formatting retries until it is obtained)
