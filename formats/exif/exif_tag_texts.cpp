// The texts of the file properties rows. The misspellings and trailing spaces are deliberate: the rows
// must read exactly so, in the view and in the copied text.
#include "formats/exif/exif_tag_texts.h"

namespace orv {

namespace {

// Name tables are searched in order until the tag 0 row that ends them.
constexpr ExifNumberText kMainNames[] = {
    {0x00FE, "New Subfile Type"}, {0x00FF, "Subfile Type"}, {0x0100, "Thumbnail ImageWidth"},
    {0x0101, "Thumbnail ImageLength"}, {0x0102, "BitsPerSample "}, {0x0103, "Compression "},
    {0x0106, "PhotometricInterpretation"}, {0x0107, "Threshholding"}, {0x0108, "Cell Width"},
    {0x0109, "Cell Length"}, {0x010A, "Fill Order"}, {0x010D, "Document Name"}, {0x010E, "ImageDescription"},
    {0x010F, "Maker"}, {0x0110, "Model "}, {0x0111, "StripOffsets"}, {0x0112, "Orientation "},
    {0x0115, "SamplesPerPixel"}, {0x0116, "RowsPerStrip"}, {0x0117, "StripByteConunts"},
    {0x0118, "Min Sample Value"}, {0x0119, "Max Sample Value"}, {0x011A, "XResolution"}, {0x011B, "YResolution"},
    {0x011C, "PlanarConfiguration"}, {0x011D, "Page Name"}, {0x011E, "X Potision"}, {0x011F, "Y Potision"},
    {0x0120, "Free Offsets"}, {0x0121, "Free Byte Counts"}, {0x0122, "Gray Response Unit"},
    {0x0123, "Gray Response Curve"}, {0x0124, "T4 Options"}, {0x0125, "T6 Options"}, {0x0128, "ResolutionUnit"},
    {0x0129, "page numbers"}, {0x012C, "color curve accuracy"}, {0x012D, "TransferFunction"}, {0x0131, "Software"},
    {0x0132, "Last Modified DateTime"}, {0x013B, "Artist"}, {0x013C, "Host Computer"}, {0x013D, "Predictor"},
    {0x013E, "WhitePoint"}, {0x013F, "PrimaryChromaticities"}, {0x0140, "Color Map"}, {0x0141, "Halftone Hints"},
    {0x0142, "Tile Width"}, {0x0143, "Tile Length"}, {0x0144, "Tile Offsets"}, {0x0145, "Tile Byte Counts"},
    {0x0146, "lines w wrong pixel count"}, {0x0147, "regenerated line info"}, {0x0148, "max consecutive bad lines"},
    {0x014A, "Sub IFDs"}, {0x014C, "Ink Set"}, {0x014D, "Ink Names"}, {0x014E, "Number of Inks"},
    {0x0150, "Dot Range"}, {0x0151, "Target Printer"}, {0x0152, "Extra Samples"}, {0x0153, "Sample Format"},
    {0x0154, "S Min Sample Value"}, {0x0155, "S Max Sample Value"}, {0x0156, "Transfer Range"},
    {0x015B, "JPEG Tables"}, {0x0200, "Jpeg Proc"}, {0x0201, "JpegIFOffset"}, {0x0202, "JpegIFByteCount"},
    {0x0203, "JPEG Restart Interval"}, {0x0205, "JPEG Lossless Predictors"}, {0x0206, "JPEG Point Transforms"},
    {0x0207, "JPEG Q Tables"}, {0x0208, "JPEG DC Tables"}, {0x0209, "JPEG AC Tables"}, {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"}, {0x0213, "YCbCrPositioning"}, {0x0214, "ReferenceBlackWhite"},
    {0x80E3, "Use ExtraSamples"}, {0x80E4, "Use SampleFormat"}, {0x80E5, "z depth of image"},
    {0x80E6, "z depth/data tile"}, {0x828D, "CFA Repeat Pattern Dim"}, {0x828E, "CFA Pattern"},
    {0x828F, "Battery Level"}, {0x8298, "Copyright"}, {0x829A, "ExposureTime"}, {0x829D, "FNumber"},
    {0x83BB, "IPTC/NAA"}, {0x8649, "PHOTOSHOP TAG"}, {0x8769, "ExifOffset"}, {0x8773, "Inter Color Profile"},
    {0x8822, "ExposureProgram"}, {0x8824, "SpectralSensitivity"}, {0x8825, "GPS Info"}, {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"}, {0x8829, "Interlace"}, {0x882A, "Time Zone Offset"}, {0x882B, "Self Timer Mode"},
    {0x9000, "ExifVersion"}, {0x9003, "DateTimeOriginal"}, {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"}, {0x9102, "CompressedBitsPerPixel"}, {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"}, {0x9203, "BrightnessValue"}, {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"}, {0x9206, "SubjectDistance"}, {0x9207, "MeteringMode"}, {0x9208, "LightSource"},
    {0x9209, "Flash"}, {0x920A, "FocalLength"}, {0x920D, "Noise"}, {0x9211, "Image Number"},
    {0x9212, "Security Classification"}, {0x9213, "Image History"}, {0x9214, "SubjectLocation"},
    {0x9216, "TIFF/EP Standard ID"}, {0x927C, "MakerNote"}, {0x9286, "UserComment"}, {0x9290, "SubsecTime"},
    {0x9291, "SubsecTimeOriginal"}, {0x9292, "SubsecTimeDigitized"}, {0xA000, "FlashPixVersion"},
    {0xA001, "ColorSpace"}, {0xA002, "ExifImageWidth"}, {0xA003, "ExifImageHeight"}, {0xA004, "RelatedSoundFile"},
    {0xA005, "ExifInteroperabilityOffset"}, {0xA20B, "FlashEnergy"}, {0xA20C, "SpatialFrequencyResponse"},
    {0xA20E, "FocalPlaneXResolution"}, {0xA20F, "FocalPlaneYResolution"}, {0xA210, "FocalPlaneResolutionUnit"},
    {0xA214, "SubjectLocation "}, {0xA215, "ExposureIndex"}, {0xA217, "SensingMethod"}, {0xA300, "FileSource"},
    {0xA301, "SceneType"}, {0xA302, "CFAPattern"}, {0xA401, "CustomRendered"}, {0xA402, "ExposureMode"},
    {0xA403, "WhiteBalance"}, {0xA404, "DigitalZoomRatio"}, {0xA405, "FocalLengthIn35mmFilm"},
    {0xA406, "SceneCaptureType"}, {0xA407, "GainControl"}, {0xA408, "Contrast"}, {0xA409, "Saturation"},
    {0xA40A, "Sharpness"}, {0xA40B, "DeviceSettingDescription"}, {0xA40C, "SubjectDistanceRange"},
    {0xA420, "ImageUniqueID"},
    {0, nullptr},
};

// Both tags read "unknown", the same text ExifTagName returns for a tag missing from a table.
constexpr ExifNumberText kInteroperabilityNames[] = {
    {0x0001, "unknown"}, {0x0002, "unknown"},
    {0, nullptr},
};

// ExifTagName stops at the first row numbered 0, so tag 0 can never be looked up. Tags 0x1B, 0x1C
// and 0x1E all read "GPS".
constexpr ExifNumberText kGpsNames[] = {
    {0x0001, "GPSLatitudeRef"}, {0x0002, "GPSLatitude"}, {0x0003, "GPSLongitudeRef"}, {0x0004, "GPSLongitude"},
    {0x0005, "GPSAltitudeRef"}, {0x0006, "GPSAltitude"}, {0x0007, "GPSTimeStamp"}, {0x0008, "GPSSatellites"},
    {0x0009, "GPSStatus"}, {0x000A, "GPSMeasureMode"}, {0x000B, "GPSDOP"}, {0x000C, "GPSSpeedRef"},
    {0x000D, "GPSSpeed"}, {0x000E, "GPSTrackRef"}, {0x000F, "GPSTrack"}, {0x0010, "GPSImgDirectionRef"},
    {0x0011, "GPSImgDirection"}, {0x0012, "GPSMapDatum"}, {0x0013, "GPSDestLatitudeRef"},
    {0x0014, "GPSDestLatitude"}, {0x0015, "GPSDestLongitudeRef"}, {0x0016, "GPSDestLongitude"},
    {0x0017, "GPSDestBearingRef"}, {0x0018, "GPSDestBearing"}, {0x0019, "GPSDestDistanceRef"},
    {0x001A, "GPSDestDistance"}, {0x001B, "GPS"}, {0x001C, "GPS"}, {0x001D, "GPSDate"}, {0x001E, "GPS"},
    {0, nullptr},
    // Behind the end row, so never found: the version (tag 0) reads "unknown".
    {0x0000, "GPSVersion"},
};

// Value texts of the enumerated SHORT tags.
constexpr ExifNumberText kCompression[] = {
    {1, "uncompressed"}, {2, "Huffman RLE compression"}, {3, "G3 fax"}, {4, "G4 fax"}, {5, "LZW compression"},
    {6, "JPEG compression"}, {7, "JPEG compression"}, {32773, "PACKBITS compression"},
    {32809, "ThunderScan compression"}, {32946, "ZIP compression"}, {34676, "SGI Log Luminance RLE"},
    {34677, "SGI Log 24-bit packed"},
};
// The values 1..8 match the range ExifReadBasics accepts for orientation. Like every value table
// below, it has no end row: it is read through a span whose length bounds the search.
constexpr ExifNumberText kOrientation[] = {
    {1, "0th row is top, 0th column is left side."}, {2, "0th row is top, 0th column is right side."},
    {3, "0th row is bottom, 0th column is right side."}, {4, "0th row is bottom, 0th column is left side."},
    {5, "0th row is left side, 0th column is top."}, {6, "0th row is right side, 0th column is top."},
    {7, "0th row is right side, 0th column is bottom."}, {8, "0th row is left side, 0th column is bottom."},
};
// Shared by tags 0x0128 and 0xA210 in kEnumerations. Any other value, 1 for example, makes
// ExifFindText return nullptr.
constexpr ExifNumberText kResolutionUnit[] = {{2, "inches"}, {3, "centimeters"}};
// Values other than 1 and 2 find no text.
constexpr ExifNumberText kYCbCrPositioning[] = {{1, "centered"}, {2, "co-sited"}};
// Value 0, and anything above 8, find no text.
constexpr ExifNumberText kExposureProgram[] = {
    {1, "Manual"}, {2, "Normal program"}, {3, "Aperture priority"}, {4, "Shutter priority"},
    {5, "Creative program (biased toward depth of field)"}, {6, "Action program (biased toward fast shutter speed)"},
    {7, "Portrait mode (for closeup photos with the background out of focus)"},
    {8, "Landscape mode (for landscape photos with the background in focus)"},
};
// Only 1..6 are listed; 0 and any other value find nothing.
constexpr ExifNumberText kMeteringMode[] = {
    {1, "Average"}, {2, "CenterWeightedAverage"}, {3, "Spot"}, {4, "MultiSpot"}, {5, "Pattern"}, {6, "Partial"},
};
// The numbers have gaps: 0, 5..8, 16 and 25..254 find no text, while 255 does.
constexpr ExifNumberText kLightSource[] = {
    {1, "Daylight"}, {2, "Fluorescent"}, {3, "Tungsten (incandescent light)"}, {4, "Flash"}, {9, "Fine weather"},
    {10, "Cloudy weather"}, {11, "Shade"}, {12, "Daylight fluorescent (D 5700 - 7100K)"},
    {13, "Day white fluorescent (N 4600 - 5400K)"}, {14, "Cool white fluorescent (W 3900 - 4500K)"},
    {15, "White fluorescent (WW 3200 - 3700K)"}, {17, "Standard light A"}, {18, "Standard light B"},
    {19, "Standard light C"}, {20, "D55"}, {21, "D65"}, {22, "D75"}, {23, "D50"}, {24, "ISO studio tungsten"},
    {255, "other light source"},
};
// Each number is matched whole, not flag by flag. For example, 0x01 finds "Flash fired." but 0x03
// is not listed and finds nothing.
constexpr ExifNumberText kFlash[] = {
    {0x00, "Flash did not fire."},
    {0x01, "Flash fired."},
    {0x05, "Strobe return light not detected."},
    {0x07, "Strobe return light detected."},
    {0x09, "Flash fired, compulsory flash mode"},
    {0x0D, "Flash fired, compulsory flash mode, return light not detected"},
    {0x0F, "Flash fired, compulsory flash mode, return light detected"},
    {0x10, "Flash did not fire, compulsory flash mode"},
    {0x18, "Flash did not fire, auto mode"},
    {0x19, "Flash fired, auto mode"},
    {0x1D, "Flash fired, auto mode, return light not detected"},
    {0x1F, "Flash fired, auto mode, return light detected"},
    {0x20, "No flash function"},
    {0x41, "Flash fired, red-eye reduction mode"},
    {0x45, "Flash fired, red-eye reduction mode, return light not detected"},
    {0x47, "Flash fired, red-eye reduction mode, return light detected"},
    {0x49, "Flash fired, compulsory flash mode, red-eye reduction mode"},
    {0x4D, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
    {0x4F, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
    {0x59, "Flash fired, auto mode, red-eye reduction mode"},
    {0x5D, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
    {0x5F, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
};
// Only value 1 has a text; every other value finds nothing.
constexpr ExifNumberText kColorSpace[] = {{1, "sRGB"}};
// Value 1 reads "Not defined"; 0 and values above 8 find nothing.
constexpr ExifNumberText kSensingMethod[] = {
    {1, "Not defined"}, {2, "One-chip color area sensor"}, {3, "Two-chip color area sensor"},
    {4, "Three-chip color area sensor"}, {5, "Color sequential area sensor"}, {6, "Mono linear sensor"},
    {7, "Trilinear sensor"}, {8, "Color sequential linear sensor"},
};
// Value 0 is a real entry here. That works only because these tables are searched by span length
// rather than up to a 0 row, as the name tables are.
constexpr ExifNumberText kCustomRendered[] = {{0, "Normal process"}, {1, "Custom process"}};
// Values 0..2, with 0 a real entry.
constexpr ExifNumberText kExposureMode[] = {{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
// Values 0 and 1 only.
constexpr ExifNumberText kWhiteBalance[] = {{0, "Auto white balance"}, {1, "Manual white balance"}};
// Values 0..3.
constexpr ExifNumberText kSceneCaptureType[] = {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
// Values 0..4.
constexpr ExifNumberText kGainControl[] = {
    {0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"},
};
// Shared by tags 0xA408 and 0xA40A in kEnumerations. Tag 0xA409 uses kSaturation instead.
constexpr ExifNumberText kNormalSoftHard[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
// Value 0 reads "Normal", the same as in kNormalSoftHard.
constexpr ExifNumberText kSaturation[] = {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}};
// Value 0 is not listed and finds nothing.
constexpr ExifNumberText kSubjectDistanceRange[] = {{1, "Macro"}, {2, "Close view"}, {3, "Distant view"}};

// Pairs an enumerated tag with its value table.
struct Enumeration {
    uint16_t tag;
    // The span carries the table's length, so value tables need no end row.
    std::span<const ExifNumberText> texts;
};
// ExifEnumeratedTexts returns the first row whose tag matches, and each tag appears once. The
// lookup takes no table kind, but all these tags are at least 0x0103 and the GPS tags end at 0x1E,
// so no GPS tag is matched here.
constexpr Enumeration kEnumerations[] = {
    {0x0103, kCompression}, {0x0112, kOrientation}, {0x0128, kResolutionUnit}, {0xA210, kResolutionUnit},
    {0x0213, kYCbCrPositioning}, {0x8822, kExposureProgram}, {0x9207, kMeteringMode}, {0x9208, kLightSource},
    {0x9209, kFlash}, {0xA001, kColorSpace}, {0xA217, kSensingMethod}, {0xA401, kCustomRendered},
    {0xA402, kExposureMode}, {0xA403, kWhiteBalance}, {0xA406, kSceneCaptureType}, {0xA407, kGainControl},
    {0xA408, kNormalSoftHard}, {0xA40A, kNormalSoftHard}, {0xA409, kSaturation}, {0xA40C, kSubjectDistanceRange},
};

// Image types of MP entries, with the names of the multi-picture format.
constexpr ExifNumberText kMpfTypes[] = {
    {0x000000, "Undefined"}, {0x010001, "Large Thumbnail (VGA equivalent)"},
    {0x010002, "Large Thumbnail (Full HD equivalent)"}, {0x020001, "Multi-Frame Image (Panorama)"},
    {0x020002, "Multi-Frame Image (Disparity)"}, {0x020003, "Multi-Frame Image (Multi-Angle)"},
    {0x030000, "Baseline MP Primary Image"},
};

// Canon maker note elements.
constexpr ExifNumberText kCanonMacro[] = {{1, "macro"}, {2, "normal"}};
// Value 16 is listed, but 7..15 find nothing.
constexpr ExifNumberText kCanonFlash[] = {
    {0, "flash not fired"}, {1, "auto"}, {2, "on"}, {3, "red-eye reduction"}, {4, "slow synchro"},
    {5, "auto + red-eye reduction"}, {6, "on + red-eye reduction"}, {16, "external flash"},
};
// Values 0 and 1 only.
constexpr ExifNumberText kCanonDrive[] = {{0, "single or timer"}, {1, "continuous"}};
// Values 3 and 6 both read "MF".
constexpr ExifNumberText kCanonFocusMode[] = {
    {0, "One-Shot"}, {1, "AI Servo"}, {2, "AI Focus"}, {3, "MF"}, {4, "Single Focus"}, {5, "Continuous Focus"},
    {6, "MF"},
};
// Values 0..2.
constexpr ExifNumberText kCanonImageSize[] = {{0, "large"}, {1, "medium"}, {2, "small"}};
// Values 0..11; anything higher finds nothing.
constexpr ExifNumberText kCanonEasyMode[] = {
    {0, "Full Auto"}, {1, "Manual"}, {2, "Landscape"}, {3, "Fast Shutter"}, {4, "Slow Shutter"}, {5, "Night"},
    {6, "B&W"}, {7, "Sepia"}, {8, "Portrait"}, {9, "Sports"}, {10, "Macro / Close-Up"}, {11, "Pan Focus"},
};
// 0xFFFF is -1 as a 16-bit value. ExifFindText compares numbers exactly, so this row matches only
// when the value arrives as 65535, not sign-extended.
constexpr ExifNumberText kCanonLowNormalHigh[] = {{0xFFFF, "low"}, {0, "normal"}, {1, "high"}};
// Values 1..14 and above 19 find nothing.
constexpr ExifNumberText kCanonIso[] = {
    {0, "use ISOSpeedRatings EXIF tag instead"}, {15, "auto"}, {16, "50"}, {17, "100"}, {18, "200"}, {19, "400"},
};
// Values 1 and 2 are not listed.
constexpr ExifNumberText kCanonMetering[] = {{0, "Auto"}, {3, "Evaluative"}, {4, "Partial"}, {5, "Center-weighted"}};
// Numbers below 0x3000 or above 0x3004 find nothing.
constexpr ExifNumberText kCanonAfPoint[] = {
    {0x3000, "none (MF)"}, {0x3001, "auto-selected"}, {0x3002, "right"}, {0x3003, "center"}, {0x3004, "left"},
};
// Values 0..5.
constexpr ExifNumberText kCanonExposureMode[] = {
    {0, "Easy shooting"}, {1, "Program"}, {2, "Tv-priority"}, {3, "Av-priority"}, {4, "Manual"}, {5, "A-DEP"},
};
// Values 0 and 1.
constexpr ExifNumberText kCanonFocusType[] = {{0, "Single AF"}, {1, "Continuous AF"}};
// Values 0..6.
constexpr ExifNumberText kCanonWhiteBalance[] = {
    {0, "auto"}, {1, "Sunny"}, {2, "Cloudy"}, {3, "Tungsten"}, {4, "Flourescent"}, {5, "Flash"}, {6, "Custom"},
};

using F = CanonElementFormat;
// Each row gives two leading numbers, a name, a format, and a value table that only the F::Texts
// rows fill; the other rows carry an empty span.
constexpr CanonElement kCanonElements[] = {
    {1, 1, "Macro mode", F::Texts, kCanonMacro},
    {1, 2, "length of self-timer", F::Seconds, {}},
    {1, 4, "Flash mode", F::Texts, kCanonFlash},
    {1, 5, "Continuous drive mode", F::Texts, kCanonDrive},
    {1, 7, "Focus Mode", F::Texts, kCanonFocusMode},
    {1, 10, "Image size", F::Texts, kCanonImageSize},
    {1, 11, "Easy shooting mode", F::Texts, kCanonEasyMode},
    {1, 13, "Contrast", F::Texts, kCanonLowNormalHigh},
    {1, 14, "Saturation", F::Texts, kCanonLowNormalHigh},
    {1, 15, "Sharpness", F::Texts, kCanonLowNormalHigh},
    {1, 16, "ISOSpeedRatings", F::Texts, kCanonIso},
    {1, 17, "Metering mode", F::Texts, kCanonMetering},
    {1, 19, "AF point selected ", F::Texts, kCanonAfPoint},
    {1, 20, "Exposure mode", F::Texts, kCanonExposureMode},
    {1, 23, "long focal length of lens", F::Millimetres, {}},
    {1, 24, "short focal length of lens", F::Millimetres, {}},
    {1, 32, "Focus mode", F::Texts, kCanonFocusType},
    {4, 7, "White balance", F::Texts, kCanonWhiteBalance},
    {4, 9, "Sequence number", F::Number, {}},
};

// CanonTagName searches this table with ExifFindText, so an unlisted tag gives nullptr rather than
// the "unknown" that ExifTagName returns.
constexpr ExifNumberText kCanonNames[] = {
    {6, "Image type"}, {7, "Firmware version"}, {8, "Image Number"}, {9, "Owner name"}, {12, "Camera serial number"},
};

}  // namespace

// Searches the chosen table from its first row and returns the first match. For example, (Gps,
// 0x0002) gives "GPSLatitude", and (Gps, 0) gives "unknown" because the loop ends before checking
// any row.
const char* ExifTagName(ExifTagTable table, uint16_t tag) {
    // Gps and Interoperability have their own tables; every other table value reads kMainNames.
    const ExifNumberText* row = table == ExifTagTable::Gps                ? kGpsNames
                                : table == ExifTagTable::Interoperability ? kInteroperabilityNames
                                                                          : kMainNames;
    // Stops at the end row, number 0, so the GPS row placed after it is never reached.
    for (; row->number != 0; ++row)
        if (row->number == tag) return row->text;
    // Also returned for tag 0 in every table.
    return "unknown";
}

// Gives an empty span for a tag that is not enumerated, and ExifFindText on an empty span returns
// nullptr. For example, tag 0x0112 with value 6 gives "0th row is right side, 0th column is top.",
// while tag 0x0100 gives nullptr for any value.
std::span<const ExifNumberText> ExifEnumeratedTexts(uint16_t tag) {
    for (const Enumeration& e : kEnumerations)
        if (e.tag == tag) return e.texts;
    return {};
}

// A linear search that returns the first row whose number equals the value, or nullptr when none
// does.
const char* ExifFindText(std::span<const ExifNumberText> texts, uint32_t value) {
    for (const ExifNumberText& t : texts)
        if (t.number == value) return t.text;
    return nullptr;
}

// Lets the multi-picture rows search the image types with ExifFindText while the table itself
// stays in this file.
std::span<const ExifNumberText> MpfTypeTexts() { return kMpfTypes; }

// The span points into static constexpr storage, so it stays valid for the whole run.
std::span<const CanonElement> CanonElements() { return kCanonElements; }

// Returns nullptr for tags other than 6, 7, 8, 9 and 12.
const char* CanonTagName(uint16_t tag) { return ExifFindText(kCanonNames, tag); }

}  // namespace orv
