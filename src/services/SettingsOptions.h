// The one table of keyed options: kind, getter name (also the stored key), the name used
// for the setter, and the factory value. Settings.h/.cpp generate the accessors, the
// Option enumeration, the factory list, the reads and the writes from it; add an option
// here and nowhere else. The order is the order of the fields and of the Option enum.
//
// QB_SETTINGS_OPTIONS(X) calls X(Kind, name, Name, factory...) once per option; an empty
// factory means the kind's empty value. Kinds are the aliases in SettingsValue (Settings.h).
// launchAtLogin is not here: it has no key and mirrors the login-item service.
#pragma once

// clang-format off
#define QB_SETTINGS_OPTIONS(X) \
    X(Bool, openOnHover, OpenOnHover, true) \
    X(Double, hoverDelay, HoverDelay, 0.3) \
    X(Bool, hapticFeedback, HapticFeedback, true) \
    X(Bool, showOnAllScreens, ShowOnAllScreens, false) \
    X(Bool, showDividers, ShowDividers, true) \
    X(Bool, liquidGlass, LiquidGlass, false) \
    X(Bool, albumArtTint, AlbumArtTint, true) \
    X(Bool, animateClosedVisualiser, AnimateClosedVisualiser, true) \
    X(Double, notchWidthAdjustment, NotchWidthAdjustment, 0) \
    X(Double, notchHeightAdjustment, NotchHeightAdjustment, 0) \
    X(Double, nookHeight, NookHeight, 137) \
    X(Bool, hideSystemHUD, HideSystemHUD, false) \
    X(Bool, showMenuBarIcon, ShowMenuBarIcon, true) \
    X(Bool, alwaysShowTabs, AlwaysShowTabs, true) \
    X(Bool, showSettingsIconInNotch, ShowSettingsIconInNotch, true) \
    X(String, mirrorShape, MirrorShape, "circle") \
    X(Bool, hideFromScreenRecording, HideFromScreenRecording, false) \
    X(Bool, showBatteryIndicator, ShowBatteryIndicator, true) \
    X(Bool, showBatteryPercentage, ShowBatteryPercentage, true) \
    X(Bool, batteryLiveActivity, BatteryLiveActivity, true) \
    X(Bool, timerSound, TimerSound, true) \
    X(Bool, timerLiveActivity, TimerLiveActivity, true) \
    X(IntegerList, timerPresets, TimerPresets, 1, 5, 10, 25, 30, 60) \
    X(Bool, gesturesEnabled, GesturesEnabled, true) \
    X(Bool, verticalGesture, VerticalGesture, true) \
    X(Bool, horizontalGesture, HorizontalGesture, true) \
    X(Bool, invertHorizontalGesture, InvertHorizontalGesture, false) \
    X(Bool, musicLiveActivity, MusicLiveActivity, true) \
    X(Bool, volumeLiveActivity, VolumeLiveActivity, true) \
    X(Bool, circleSearchWeb, CircleSearchWeb, true) \
    X(Bool, callLiveActivity, CallLiveActivity, true) \
    X(Bool, fileDropLiveActivity, FileDropLiveActivity, true) \
    X(Double, activityDuration, ActivityDuration, 3) \
    X(Bool, showMusic, ShowMusic, true) \
    X(Bool, showCalendar, ShowCalendar, true) \
    X(Bool, showShortcuts, ShowShortcuts, false) \
    X(Bool, showMirror, ShowMirror, true) \
    X(Bool, showTodo, ShowTodo, true) \
    X(Bool, showNotes, ShowNotes, false) \
    X(Bool, showTimer, ShowTimer, false) \
    X(Bool, showAI, ShowAI, false) \
    X(Bool, showMeeting, ShowMeeting, false) \
    X(Bool, showSports, ShowSports, false) \
    X(Bool, showStocks, ShowStocks, false) \
    X(Bool, showClipboard, ShowClipboard, false) \
    X(Bool, showWeather, ShowWeather, false) \
    X(Bool, showBluetooth, ShowBluetooth, false) \
    X(IntegerMap, widgetCells, WidgetCells) \
    X(StringList, widgetOrder, WidgetOrder, "music", "calendar", "shortcuts", "mirror", "todo", "notes", "timer", \
        "ai", "meeting", "sports", "stocks", "clipboard", "weather", "bluetooth") \
    X(Integer, clipboardHistoryLimit, ClipboardHistoryLimit, 30) \
    X(Bool, weatherUseFahrenheit, WeatherUseFahrenheit, false) \
    X(String, weatherServiceURL, WeatherServiceURL, "https://api.open-meteo.com") \
    X(DoubleMap, weatherManualLocation, WeatherManualLocation) \
    X(String, weatherManualPlaceName, WeatherManualPlaceName) \
    X(Bool, keepAwakeEnabled, KeepAwakeEnabled, false) \
    X(String, circleSearchModel, CircleSearchModel, "mimo-v2.5") \
    X(Integer, circleSearchHotKeyCode, CircleSearchHotKeyCode, 19) \
    X(Integer, circleSearchHotKeyModifiers, CircleSearchHotKeyModifiers, 768) \
    X(String, circleSearchHotKeyLabel, CircleSearchHotKeyLabel, "\u21E7\u23182") \
    X(String, aiGatewayURL, AiGatewayURL, "https://opencode.ai") \
    X(String, instantAnswerURL, InstantAnswerURL, "https://api.duckduckgo.com") \
    X(String, encyclopediaURL, EncyclopediaURL, "https://en.wikipedia.org") \
    X(Bool, windowSnapping, WindowSnapping, true) \
    X(Double, snapGap, SnapGap, 0) \
    X(Integer, snapHotKeyCode, SnapHotKeyCode, 1) \
    X(Integer, snapHotKeyModifiers, SnapHotKeyModifiers, 6144) \
    X(String, snapHotKeyLabel, SnapHotKeyLabel, "\u2303\u2325S") \
    X(String, preferredMediaSource, PreferredMediaSource, "system") \
    X(Integer, calendarDaysShown, CalendarDaysShown, 9) \
    X(Bool, calendarShowPastEvents, CalendarShowPastEvents, false) \
    X(Bool, calendarShowAllDay, CalendarShowAllDay, true) \
    X(StringList, selectedCalendars, SelectedCalendars) \
    X(StringList, sportsLeagues, SportsLeagues, "nba", "nfl", "mlb", "nhl") \
    X(StringList, sportsFavouriteTeams, SportsFavouriteTeams) \
    X(Bool, sportsLiveActivity, SportsLiveActivity, true) \
    X(String, sportsServiceURL, SportsServiceURL, "https://site.api.espn.com") \
    X(StringList, stockSymbols, StockSymbols, "AAPL", "MSFT", "NVDA") \
    X(DoubleMap, stockShares, StockShares) \
    X(DoubleMap, stockCostBasis, StockCostBasis) \
    X(Bool, stocksLiveActivity, StocksLiveActivity, true) \
    X(String, stocksServiceURL, StocksServiceURL, "https://query1.finance.yahoo.com") \
    X(Double, todoArchiveHours, TodoArchiveHours, 24) \
    X(StringList, shortcutNames, ShortcutNames) \
    X(Bool, meetingConsentAcknowledged, MeetingConsentAcknowledged, false) \
    X(Bool, meetingKeepTranscripts, MeetingKeepTranscripts, true) \
    X(Bool, presenceLock, PresenceLock, false) \
    X(Double, presenceIdleSeconds, PresenceIdleSeconds, 30) \
    X(Double, presenceCheckInterval, PresenceCheckInterval, 6) \
    X(Double, presenceThreshold, PresenceThreshold, 0.045) \
    X(Integer, presenceMisses, PresenceMisses, 2) \
    X(Bool, spoofDetection, SpoofDetection, true) \
    X(Bool, requireDepth, RequireDepth, true) \
    X(Double, spoofLockSeconds, SpoofLockSeconds, 30) \
    X(Double, noMatchTimeout, NoMatchTimeout, 30) \
    X(Bool, faceUnlockEnabled, FaceUnlockEnabled, false) \
    X(Bool, hasSeenWelcome, HasSeenWelcome, false) \
    X(Integer, onboardingStep, OnboardingStep, 0) \
    X(String, lastSeenVersion, LastSeenVersion) \
    X(String, updateFeedURL, UpdateFeedURL) \
    X(String, updatePublicKey, UpdatePublicKey) \
    X(Bool, updateAutomaticChecks, UpdateAutomaticChecks, true)
// clang-format on
