@ECHO off
pushd "%~dp0"
CHOICE /T 28 /D N /M "Restore the 'registry' backup (100%%) now?"

IF ERRORLEVEL 2 GOTO END

IF NOT ERRORLEVEL 1 GOTO END

DATE /T >> Result.txt
TIME /T >> Result.txt
IF EXIST "%SystemRoot%\sysnative\cmd.exe" "%SystemRoot%\sysnative\cmd.exe" /D /C "FOR %%G IN (*.reg) DO reg import "%%G"" >> Result.txt
IF NOT EXIST "%SystemRoot%\sysnative\cmd.exe" "%SystemRoot%\System32\cmd.exe" /D /C "FOR %%G IN (*.reg) DO reg import "%%G"" >> Result.txt

:END

popd
@ECHO on

