#pragma once

#include <string_view>

// The CATIA automation member names that the program (and its launcher macro)
// calls. Both bindings answer to exactly these names; each is written here and
// nowhere else.
namespace host::member {

inline constexpr std::u16string_view kActiveDocument = u"ActiveDocument";
inline constexpr std::u16string_view kDocuments = u"Documents";
inline constexpr std::u16string_view kWindows = u"Windows";
inline constexpr std::u16string_view kActiveWindow = u"ActiveWindow";
inline constexpr std::u16string_view kRefreshDisplay = u"RefreshDisplay";
inline constexpr std::u16string_view kStatusBar = u"StatusBar";
inline constexpr std::u16string_view kAdd = u"Add";
inline constexpr std::u16string_view kName = u"Name";
inline constexpr std::u16string_view kProduct = u"Product";
inline constexpr std::u16string_view kPartNumber = u"PartNumber";
inline constexpr std::u16string_view kProducts = u"Products";
inline constexpr std::u16string_view kAddNewComponent = u"AddNewComponent";
inline constexpr std::u16string_view kAddNewProduct = u"AddNewProduct";
inline constexpr std::u16string_view kPart = u"Part";
inline constexpr std::u16string_view kBodies = u"Bodies";
inline constexpr std::u16string_view kCount = u"Count";
inline constexpr std::u16string_view kItem = u"Item";
inline constexpr std::u16string_view kHybridBodies = u"HybridBodies";
inline constexpr std::u16string_view kHybridShapes = u"HybridShapes";
// The part's main body: where the check of a paste looks when the paste did
// not land directly in the part.
inline constexpr std::u16string_view kMainBody = u"MainBody";
inline constexpr std::u16string_view kParent = u"Parent";
inline constexpr std::u16string_view kGetItem = u"GetItem";
inline constexpr std::u16string_view kSelection = u"Selection";
inline constexpr std::u16string_view kClear = u"Clear";
inline constexpr std::u16string_view kCopy = u"Copy";
inline constexpr std::u16string_view kPaste = u"Paste";
inline constexpr std::u16string_view kUpdate = u"Update";
inline constexpr std::u16string_view kArrange = u"Arrange";
inline constexpr std::u16string_view kActiveViewer = u"ActiveViewer";
inline constexpr std::u16string_view kReframe = u"Reframe";
// Whether CATIA asks before closing a document that needs saving: healed at
// every start, held off by the site check while it closes its own documents.
inline constexpr std::u16string_view kDisplayFileAlerts = u"DisplayFileAlerts";
// Called by the site check (Gliederwerk-Pruefung.exe) alone: it builds its
// test part, reads back, probes and closes what it made.
inline constexpr std::u16string_view kHybridShapeFactory = u"HybridShapeFactory";
inline constexpr std::u16string_view kAddNewPointCoord = u"AddNewPointCoord";
inline constexpr std::u16string_view kAppendHybridShape = u"AppendHybridShape";
inline constexpr std::u16string_view kReferenceProduct = u"ReferenceProduct";
inline constexpr std::u16string_view kCount2 = u"Count2";
inline constexpr std::u16string_view kClose = u"Close";
inline constexpr std::u16string_view kActivate = u"Activate";
inline constexpr std::u16string_view kSystemConfiguration = u"SystemConfiguration";
inline constexpr std::u16string_view kVersion = u"Version";
inline constexpr std::u16string_view kRelease = u"Release";
inline constexpr std::u16string_view kServicePack = u"ServicePack";
inline constexpr std::u16string_view kAxisSystems = u"AxisSystems";
inline constexpr std::u16string_view kCreateReferenceFromObject = u"CreateReferenceFromObject";
inline constexpr std::u16string_view kAddNewPointCoordWithReference =
    u"AddNewPointCoordWithReference";
// Read, never written, by Gliederwerk after its info box; read by the site
// check: Application.SettingControllers, its Item(name), and the values of the
// part infrastructure's controller and of the cache's. The site check alone
// writes one of them, HybridDesignMode, around its own Bodies.Add calls, and
// puts the user's value back; nothing ever saves the settings.
inline constexpr std::u16string_view kSettingControllers = u"SettingControllers";
inline constexpr std::u16string_view kNewWithAxisSystem = u"NewWithAxisSystem";
inline constexpr std::u16string_view kNewWithGS = u"NewWithGS";
inline constexpr std::u16string_view kNewWithOGS = u"NewWithOGS";
inline constexpr std::u16string_view kNewWith3DSupport = u"NewWith3DSupport";
inline constexpr std::u16string_view kNewWithPanel = u"NewWithPanel";
inline constexpr std::u16string_view kHybridDesignMode = u"HybridDesignMode";
// "Keep link with selected object".
inline constexpr std::u16string_view kLinkedExternalReferences = u"LinkedExternalReferences";
inline constexpr std::u16string_view kActivationMode = u"ActivationMode";
// Called by the launcher macro (app/catia/Gliederwerk.CATScript), which starts
// the program from a CATIA toolbar button; the program itself never calls them.
inline constexpr std::u16string_view kSystemService = u"SystemService";
inline constexpr std::u16string_view kExecuteBackgroundProcessus = u"ExecuteBackgroundProcessus";

// Every member above: what the simulated session answers.
inline constexpr std::u16string_view kAll[] = {
    kActiveDocument,
    kDocuments,
    kWindows,
    kActiveWindow,
    kRefreshDisplay,
    kStatusBar,
    kAdd,
    kName,
    kProduct,
    kPartNumber,
    kProducts,
    kAddNewComponent,
    kAddNewProduct,
    kPart,
    kBodies,
    kCount,
    kItem,
    kHybridBodies,
    kHybridShapes,
    kMainBody,
    kParent,
    kGetItem,
    kSelection,
    kClear,
    kCopy,
    kPaste,
    kUpdate,
    kArrange,
    kActiveViewer,
    kReframe,
    kDisplayFileAlerts,
    kHybridShapeFactory,
    kAddNewPointCoord,
    kAppendHybridShape,
    kReferenceProduct,
    kCount2,
    kClose,
    kActivate,
    kSystemConfiguration,
    kVersion,
    kRelease,
    kServicePack,
    kAxisSystems,
    kCreateReferenceFromObject,
    kAddNewPointCoordWithReference,
    kSettingControllers,
    kNewWithAxisSystem,
    kNewWithGS,
    kNewWithOGS,
    kNewWith3DSupport,
    kNewWithPanel,
    kHybridDesignMode,
    kLinkedExternalReferences,
    kActivationMode,
    kSystemService,
    kExecuteBackgroundProcessus,
};

// The part infrastructure controller's boolean values (PartInfrastructureSettingAtt),
// in the order of Tools > Options > Infrastructure > Part Infrastructure.
inline constexpr std::u16string_view kPartInfrastructureValues[] = {
    kNewWithAxisSystem,        kNewWithGS,    kNewWithOGS,
    kNewWith3DSupport,         kNewWithPanel, kHybridDesignMode,
    kLinkedExternalReferences,
};

}  // namespace host::member

// The host's type names, the kinds a reference is converted to.
namespace host::kind {

inline constexpr std::u16string_view kAnyObject = u"AnyObject";
inline constexpr std::u16string_view kNothing = u"Nothing";
inline constexpr std::u16string_view kApplication = u"Application";
inline constexpr std::u16string_view kDocuments = u"Documents";
inline constexpr std::u16string_view kDocument = u"Document";
inline constexpr std::u16string_view kPartDocument = u"PartDocument";
inline constexpr std::u16string_view kProductDocument = u"ProductDocument";
inline constexpr std::u16string_view kPart = u"Part";
inline constexpr std::u16string_view kBodies = u"Bodies";
inline constexpr std::u16string_view kBody = u"Body";
inline constexpr std::u16string_view kHybridBodies = u"HybridBodies";
inline constexpr std::u16string_view kHybridBody = u"HybridBody";
inline constexpr std::u16string_view kHybridShapes = u"HybridShapes";
inline constexpr std::u16string_view kProduct = u"Product";
inline constexpr std::u16string_view kProducts = u"Products";
inline constexpr std::u16string_view kSelection = u"Selection";
inline constexpr std::u16string_view kWindows = u"Windows";
inline constexpr std::u16string_view kWindow = u"Window";
inline constexpr std::u16string_view kViewer = u"Viewer";
inline constexpr std::u16string_view kSystemService = u"SystemService";
inline constexpr std::u16string_view kHybridShapeFactory = u"HybridShapeFactory";
inline constexpr std::u16string_view kHybridShapePointCoord = u"HybridShapePointCoord";
inline constexpr std::u16string_view kSystemConfiguration = u"SystemConfiguration";
inline constexpr std::u16string_view kAxisSystems = u"AxisSystems";
inline constexpr std::u16string_view kReference = u"Reference";
inline constexpr std::u16string_view kSettingControllers = u"SettingControllers";
inline constexpr std::u16string_view kSettingController = u"SettingController";
inline constexpr std::u16string_view kPartInfrastructureSettingAtt =
    u"PartInfrastructureSettingAtt";
inline constexpr std::u16string_view kCacheSettingAtt = u"CacheSettingAtt";

}  // namespace host::kind

// The application's registered automation class name.
namespace host {
inline constexpr std::u16string_view kApplicationClass = u"CATIA.Application";
}

// The document kinds passed to Documents.Add and Products.AddNewComponent.
namespace host::document_kind {
inline constexpr std::u16string_view kProduct = u"Product";
inline constexpr std::u16string_view kPart = u"Part";
}  // namespace host::document_kind

// The names under which Application.SettingControllers.Item finds a setting
// controller.
namespace host::setting_controller {
// Tools > Options > Infrastructure > Part Infrastructure.
inline constexpr std::u16string_view kPartInfrastructure = u"CATMmuPartInfrastructureSettingCtrl";
// The cache settings, whose ActivationMode the site check reports.
inline constexpr std::u16string_view kCache = u"CATSysCacheSettingCtrl";
}  // namespace host::setting_controller
