/* The interface between a host program and the filter plug-in PigmoraFilter: the one entry
 * point, the filter record the host fills for each call, the host procedures and the suites
 * the plug-in may acquire. Plain C with fixed-width fields, so host and plug-in need not share
 * a compiler. All rectangles are top, left, bottom, right with right and bottom exclusive.
 * Every host procedure is called on the thread that called the entry point. Error codes are
 * int16: 0 no error, -128 the user cancelled, -108 / -12100 out of memory, other values fail.
 */
#ifndef PIGMORA_PLUGIN_HOST_INTERFACE_H
#define PIGMORA_PLUGIN_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kSelectorAbout = 0,
    kSelectorParameters = 1,
    kSelectorPrepare = 2,
    kSelectorStart = 3,
    kSelectorContinue = 4,
    kSelectorFinish = 5
};

enum { kHostUserCancelled = -128, kHostMemoryFull = -108, kHostOutOfMemory = -12100 };

/* Filter cases: 1 flat image, 2 flat with selection, 3 floating selection, 4 editable
 * transparency, 5 the same with selection, 6 protected (locked) transparency, 7 the same with
 * selection. */
enum {
    kFilterCaseFlatImageNoSelection = 1,
    kFilterCaseFlatImageWithSelection = 2,
    kFilterCaseFloatingSelection = 3,
    kFilterCaseEditableTransparencyNoSelection = 4,
    kFilterCaseEditableTransparencyWithSelection = 5,
    kFilterCaseProtectedTransparencyNoSelection = 6,
    kFilterCaseProtectedTransparencyWithSelection = 7
};

/* Image modes as the record carries them. */
enum { kImageModeGrayScale = 1, kImageModeRGB = 3, kImageModeRGB48 = 11 };

/* playInfo of the descriptor parameters. */
enum { kDialogDontDisplay = 0, kDialogDisplay = 1, kDialogSilent = 2 };

typedef struct HostRect16 {
    int16_t top, left, bottom, right;
} HostRect16;

typedef struct HostRect32 {
    int32_t top, left, bottom, right;
} HostRect32;

typedef struct HostPoint16 {
    int16_t v, h;
} HostPoint16;

typedef struct HostPoint32 {
    int32_t v, h;
} HostPoint32;

/* A host handle: a pointer to the host's master pointer of a movable block. */
typedef char** HostHandle;

typedef struct HostHandleProcs {
    HostHandle (*newProc)(int32_t size);
    void (*disposeProc)(HostHandle handle);
    int32_t (*getSizeProc)(HostHandle handle);
    char* (*lockProc)(HostHandle handle, uint8_t moveHigh);
    void (*unlockProc)(HostHandle handle);
} HostHandleProcs;

/* Properties by signature and key ('8BIM', 'unnm' document name as UTF-16 handle, 'wtch'
 * watch-cursor suspension, 'plip' the host's own batch flag). A handle property returned by
 * the getter belongs to the caller. */
typedef struct HostPropertyProcs {
    int16_t (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                               intptr_t* simpleProperty, HostHandle* complexProperty);
    int16_t (*setPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                               intptr_t simpleProperty, HostHandle complexProperty);
} HostPropertyProcs;

/* Colour services. Spaces: 0 RGB, 1 HSB, 2 CMYK, 3 Lab, 4 Gray, 5 HSL, 6 XYZ, -1 the
 * user's choice. Components are 0..255 for RGB, Gray and CMYK. */
enum { kColorServicesChooseColor = 0, kColorServicesConvertColor = 1 };

typedef struct HostColorServicesInfo {
    int32_t infoSize;
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    uint8_t resultGamutInfoValid;
    uint8_t resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void* reserved;
    const char* prompt;
} HostColorServicesInfo;

/* A pixel map the host draws in display colours. imageMode 1 gray, 3 RGB, 4 CMYK, 9 Lab. */
typedef struct HostPixelMap {
    int32_t version;
    HostRect32 bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    void* mat;
    void* masks;
    int32_t maskPhaseRow;
    int32_t maskPhaseCol;
} HostPixelMap;

/* The drawing surface of the display call: a 24-bit top-down bitmap, blue, green, red per
 * pixel, each row padded to a multiple of 4 bytes; owned by the plug-in. */
typedef struct HostDisplayBitmap {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint8_t* bits;
} HostDisplayBitmap;

typedef struct HostPlatformData {
    intptr_t hwnd;
} HostPlatformData;

typedef struct HostBigDocument {
    int32_t PluginUsing32BitCoordinates;
    HostPoint32 imageSize32;
    HostRect32 filterRect32;
    HostRect32 inRect32;
    HostRect32 outRect32;
    HostRect32 maskRect32;
    HostPoint32 wholeSize32;
} HostBigDocument;

/* A scripting descriptor travels as a host handle between calls. */
typedef struct HostDescriptorParameters {
    int16_t descriptorParametersVersion;
    int16_t playInfo;
    int16_t recordInfo;
    HostHandle descriptor;
} HostDescriptorParameters;

typedef struct HostSPBasicSuite {
    int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t (*ReleaseSuite)(const char* name, int32_t version);
} HostSPBasicSuite;

/* The action descriptor suite ("df135115-c769-11d0-8079-00c04fd7ec47", version 2), the
 * descriptor registry suite ("61e608b0-40fd-11d1-8da3-00c04fd5f7ee", version 1) and the
 * ZString suite ("AS ZString Suite", version 1). Value types: 'TEXT', 'long', 'doub',
 * 'bool'; others may exist and are passed over. */
typedef struct HostDescriptorRec* HostDescriptor;
typedef struct HostZStringRec* HostZString;

typedef struct HostActionDescriptorSuite {
    int32_t (*Make)(HostDescriptor* descriptor);
    int32_t (*Free)(HostDescriptor descriptor);
    int32_t (*HandleToDescriptor)(HostHandle handle, HostDescriptor* descriptor);
    int32_t (*AsHandle)(HostDescriptor descriptor, HostHandle* handle);
    int32_t (*GetCount)(HostDescriptor descriptor, uint32_t* count);
    int32_t (*GetKey)(HostDescriptor descriptor, uint32_t index, uint32_t* key);
    int32_t (*HasKey)(HostDescriptor descriptor, uint32_t key, uint8_t* present);
    int32_t (*GetType)(HostDescriptor descriptor, uint32_t key, uint32_t* type);
    int32_t (*PutInteger)(HostDescriptor descriptor, uint32_t key, int32_t value);
    int32_t (*GetInteger)(HostDescriptor descriptor, uint32_t key, int32_t* value);
    int32_t (*PutFloat)(HostDescriptor descriptor, uint32_t key, double value);
    int32_t (*GetFloat)(HostDescriptor descriptor, uint32_t key, double* value);
    int32_t (*PutBoolean)(HostDescriptor descriptor, uint32_t key, uint8_t value);
    int32_t (*GetBoolean)(HostDescriptor descriptor, uint32_t key, uint8_t* value);
    int32_t (*PutString)(HostDescriptor descriptor, uint32_t key, const char* text);
    int32_t (*PutZString)(HostDescriptor descriptor, uint32_t key, HostZString text);
    int32_t (*GetZString)(HostDescriptor descriptor, uint32_t key, HostZString* text);
} HostActionDescriptorSuite;

typedef struct HostDescriptorRegistrySuite {
    int32_t (*Get)(const char* key, HostDescriptor* descriptor);
} HostDescriptorRegistrySuite;

typedef struct HostZStringSuite {
    int32_t (*MakeFromUnicode)(const uint16_t* units, size_t count, HostZString* text);
    size_t (*LengthAsUnicodeCString)(HostZString text);
    int32_t (*AsUnicodeCString)(HostZString text, uint16_t* buffer, size_t count,
                                uint8_t mustBeNonEmpty);
    int32_t (*Release)(HostZString text);
} HostZStringSuite;

typedef struct HostHandleSuite {
    void (*Dispose)(HostHandle handle);
} HostHandleSuite;

/* The notice a host shows while the plug-in waits for its application's window: a title and
 * a text (UTF-8, lines split by '\n') and the command of the notice's OK (given by the Enter
 * key; the notice has no buttons, and Escape or its close box do not end the wait). */
enum { kWaitNoticeOK = 1 };

typedef struct HostWaitNotice {
    const char* title;
    const char* text;
    int32_t okCommand;
} HostWaitNotice;

/* The host's modal wait: shows the notice over the host window and calls tick(refCon) every
 * 10 ms until tick returns non-zero or the user gives the notice's OK command; returns the OK
 * command when that ended it, 0 when tick did. */
typedef int16_t (*HostTickProc)(void* refCon);

typedef struct FilterRecord {
    int32_t serialNumber;
    uint8_t (*abortProc)(void);
    void (*progressProc)(int32_t done, int32_t total);
    HostHandle parameters;
    HostPoint16 imageSize;
    int16_t planes;
    HostRect16 filterRect;
    int32_t maxSpace;
    int32_t bufferSpace;
    HostRect16 inRect;
    int16_t inLoPlane, inHiPlane;
    HostRect16 outRect;
    int16_t outLoPlane, outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    uint8_t isFloating;
    uint8_t haveMask;
    uint8_t autoMask;
    HostRect16 maskRect;
    void* maskData;
    int32_t maskRowBytes;
    int16_t imageMode;
    int32_t inputRate; /* 16.16 fixed point */
    int32_t maskRate;
    int16_t (*colorServices)(HostColorServicesInfo* info);
    int16_t (*advanceState)(void);
    void* bufferProcs;
    HostHandleProcs* handleProcs;
    HostPropertyProcs* propertyProcs;
    int16_t (*displayPixels)(const HostPixelMap* source, const HostRect32* srcRect, int32_t dstRow,
                             int32_t dstCol, void* platformContext);
    HostPlatformData* platformData;
    int16_t filterCase;
    int32_t depth;
    int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
    int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks,
        outNonLayerPlanes;
    HostDescriptorParameters* descriptorParameters;
    HostSPBasicSuite* sSPBasic;
    HostBigDocument* bigDocumentData;
    HostPoint16 wholeSize;
    int16_t (*modalWait)(const HostWaitNotice* notice, void* refCon, HostTickProc tick);
    void (*messageBox)(intptr_t owner, const char* caption, const char* text);
} FilterRecord;

/* The plug-in's entry point, "PigmoraEntryPoint". */
typedef void (*PigmoraEntryPointProc)(int16_t selector, FilterRecord* record, intptr_t* data,
                                      int16_t* result);

/* The plug-in's resources, "PigmoraResource", which a host reads before it calls the entry
 * point (to find the filter, its menu place and the documents it accepts): type "PIPL" with
 * id 16301 is the property list, "AETE" with id 16301 the scripting terminology. Returns the
 * bytes (owned by the library, valid while it is loaded) and sets *size to their count; null
 * and *size 0 for a resource the library does not have. Callable at any time. */
typedef const uint8_t* (*PigmoraResourceProc)(const char* type, int16_t id, int32_t* size);

#ifdef __cplusplus
}
#endif

#endif
