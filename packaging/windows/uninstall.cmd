@echo off
rem Removes the service hours-onoff of hours @PROJECT_VERSION@: stops it, which runs
rem onoff OFF as a shut-down does, and removes it and its event source. The
rem record, HOURS.DAT and HOURS.BAK, stays where it is (README.txt tells more).
rem Double-click it. Without an administrator's rights, hours_service.exe
rem ends with exit code 5: then it asks for them and runs once more.
setlocal
"%~dp0hours_service.exe" uninstall
if errorlevel 6 goto done
if not errorlevel 5 goto done
if "%~1" == "elevated" goto done
echo Asking for an administrator's rights...
powershell -NoProfile -Command "Start-Process -FilePath '%~f0' -ArgumentList 'elevated' -Verb RunAs"
if errorlevel 1 goto done
exit /b 0
:done
set code=%ERRORLEVEL%
pause
exit /b %code%
