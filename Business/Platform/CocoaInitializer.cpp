/*
 * Constructor and destructor are defaulted, so making or destroying one does nothing.
 */
#include "Business/Platform/CocoaInitializer.h"

CocoaInitializer::CocoaInitializer() = default;

CocoaInitializer::~CocoaInitializer() = default;
