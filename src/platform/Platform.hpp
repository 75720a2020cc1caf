#pragma once

namespace vistrel {

class MainQueue;
class DesktopScreens;
class DesktopWindows;
class DesktopAccessibility;
class DesktopApplications;
class KeyEventMonitors;
class GlobalHotKeyService;
class CaptureService;
class StagePanelFactory;
class StageInputHook;
class UrlOpener;
class PreferencesStore;
class SpeechEngine;
class ToastPanelFactory;
class BoxSelectionPanelFactory;
class HttpsFetcher;
class Clipboard;
class ProcessLauncher;
class RunningApplicationLookup;
class SystemInfo;
class TextFiles;
class AccessibleElementReader;
class TextRecognizer;
class AccessibilityBus;
class MotionPreference;
class LoginAutostart;

// The one record through which process-wide objects reach the desktop.
// `main` installs the real backends; test fixtures install fakes. The
// pointers are borrowed: whoever installs them keeps them alive until it
// installs another record.
struct Platform {
    MainQueue* mainQueue = nullptr;
    DesktopScreens* screens = nullptr;
    DesktopWindows* windows = nullptr;
    DesktopAccessibility* accessibility = nullptr;
    DesktopApplications* applications = nullptr;
    KeyEventMonitors* keyMonitors = nullptr;
    GlobalHotKeyService* hotKeys = nullptr;
    CaptureService* capture = nullptr;
    StagePanelFactory* stagePanels = nullptr;
    StageInputHook* stageInput = nullptr;
    UrlOpener* urlOpener = nullptr;
    PreferencesStore* preferences = nullptr;
    SpeechEngine* speech = nullptr;
    ToastPanelFactory* toastPanels = nullptr;
    BoxSelectionPanelFactory* boxSelectionPanels = nullptr;
    HttpsFetcher* httpsFetcher = nullptr;
    Clipboard* clipboard = nullptr;
    ProcessLauncher* processLauncher = nullptr;
    RunningApplicationLookup* runningApplications = nullptr;
    SystemInfo* systemInfo = nullptr;
    TextFiles* textFiles = nullptr;
    // Screen reading: labels of the control under the pointer, and text recognition.
    AccessibleElementReader* accessibleElements = nullptr;
    TextRecognizer* textRecognizer = nullptr;
    AccessibilityBus* accessibilityBus = nullptr;
    MotionPreference* motion = nullptr;
    LoginAutostart* loginAutostart = nullptr;

    static const Platform& current();
    static void install(const Platform& platform);
};

}  // namespace vistrel
